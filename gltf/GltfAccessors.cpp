/*
 * Turns a glTF accessor number into plain arrays of floats, indices or four-byte groups, raising
 * Error when the file's numbers do not hold together. A reader first checks the accessor's shape
 * and component type, then walks its elements through a visitor; floats and indices that lie
 * packed in their view are read as one block instead. Both ways find their bytes through the same
 * chain, accessor to buffer view to buffer, and each link is checked against the size of the next
 * before a pointer is formed. The model is only read, and the results are the caller's own copies.
 */
#include "gltf/GltfAccessors.h"

#include <algorithm>
#include <cstring>

#include "platform/Error.h"

namespace meshferry::gltf {

namespace {

std::string AccessorLabel(int Accessor) { return "accessor " + std::to_string(Accessor); }

// The sign is tested first because the cast would turn -1 into a huge index.
const tinygltf::Accessor& AccessorAt(const TModel& Model, int Accessor) {
  if (Accessor < 0 || static_cast<std::size_t>(Accessor) >= Model.Model.accessors.size())
    throw Error("the file has no " + AccessorLabel(Accessor));
  return Model.Model.accessors[static_cast<std::size_t>(Accessor)];
}

// Bytes in one component, or 0 for a type that the readers below do not take. Callers must refuse
// the 0 before using it as an element size, since ElementsIn divides by the stride made from it.
std::size_t ComponentSize(int ComponentType) {
  switch (ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Matrix types fall to 0, which matches no count that CheckedShape is asked for, so they are
// refused there.
int ComponentsOf(int Type) {
  switch (Type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
  }
}

// Where an accessor's elements lie: Count elements of ElementSize bytes,
// Stride apart, from the start of Bytes.
struct TElements {
  std::span<const unsigned char> Bytes;
  std::size_t Count = 0, ElementSize = 0, Stride = 0;
  const unsigned char* At(std::size_t I) const { return Bytes.data() + I * Stride; }
};

// Count elements at ByteOffset of buffer view View, checked to fit it.
TElements ElementsIn(const TModel& Model, int View, std::size_t ByteOffset, std::size_t Count, std::size_t ElementSize,
                     bool UseViewStride, const std::string& Label) {
  // This also proves that View is a valid index, which the direct look into bufferViews below
  // relies on.
  const std::span<const unsigned char> Bytes = ViewBytes(Model, View);
  std::size_t Stride = ElementSize;
  // Accessor data follows its view's stride; the sparse index and value arrays pass false and are
  // taken as tightly packed.
  if (UseViewStride) {
    const std::size_t ViewStride = Model.Model.bufferViews[static_cast<std::size_t>(View)].byteStride;
    if (ViewStride != 0 && ViewStride < ElementSize)
      throw Error(Label + ": its buffer view's stride (" + std::to_string(ViewStride) +
                  " bytes) is smaller than an element (" + std::to_string(ElementSize) + " bytes)");
    // A stride of 0 means none was given, so the elements follow each other without gaps.
    if (ViewStride != 0) Stride = ViewStride;
  }
  if (Count != 0) {
    // Written with subtractions and a division so that huge counts or offsets from the file cannot
    // wrap around; each part relies on the one before it. The last element needs only its own
    // size, not a full stride. With a 48 byte view, offset 12, elements of 12 and stride 12, (48 -
    // 12 - 12) / 12 = 2, so at most 3 elements fit.
    const bool Fits = ByteOffset <= Bytes.size() && ElementSize <= Bytes.size() - ByteOffset &&
                      (Count - 1) <= (Bytes.size() - ByteOffset - ElementSize) / Stride;
    if (!Fits)
      throw Error(Label + ": its " + std::to_string(Count) + " elements reach past the end of buffer view " +
                  std::to_string(View) + " (" + std::to_string(Bytes.size()) + " bytes)");
  }
  // With no elements the offset was not checked and may lie past the end, where subspan is
  // undefined, so an empty span at the end is returned.
  return {Bytes.subspan(Count == 0 ? Bytes.size() : ByteOffset), Count, ElementSize, Stride};
}

// P may be unaligned, so wider types are copied out rather than read through a cast pointer.
// Normalized maps an integer's range to 0..1, or to -1..1 when signed.
float ComponentAsFloat(const unsigned char* P, int ComponentType, bool Normalized) {
  switch (ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float F;
      std::memcpy(&F, P, 4);
      return F;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float C = static_cast<float>(static_cast<std::int8_t>(P[0]));
      // The signed range has one more negative value than positive: -128 / 127 is about -1.008,
      // and the clamp brings it to -1. The short case does the same for -32768.
      return Normalized ? std::max(C / 127.0f, -1.0f) : C;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      const float C = static_cast<float>(P[0]);
      return Normalized ? C / 255.0f : C;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t S;
      std::memcpy(&S, P, 2);
      const float C = static_cast<float>(S);
      return Normalized ? std::max(C / 32767.0f, -1.0f) : C;
    }
    // ReadFloats, the one caller, has already refused unsigned int and the types of size 0, so
    // only unsigned short gets here.
    default: {  // unsigned short
      std::uint16_t S;
      std::memcpy(&S, P, 2);
      const float C = static_cast<float>(S);
      return Normalized ? C / 65535.0f : C;
    }
  }
}

// Builds the value from little-endian bytes whatever the host's order: 0x34 0x12 gives 0x1234,
// which is 4660. Size must be at most 4.
std::uint32_t ComponentAsIndex(const unsigned char* P, std::size_t Size) {
  std::uint32_t Value = 0;
  for (std::size_t B = 0; B < Size; ++B) Value |= std::uint32_t(P[B]) << (8 * B);
  return Value;
}

// Overwrites single elements of Packed, which must already hold A.count elements of ElementSize
// bytes. Where an index occurs twice, the later value stays.
void WriteSparseValues(const TModel& Model, const tinygltf::Accessor& A, const std::string& Label,
                       std::size_t ElementSize, std::vector<unsigned char>& Packed) {
  const auto& Sparse = A.sparse;
  const std::size_t IndexSize = ComponentSize(Sparse.indices.componentType);
  // The fields are signed, so negatives are refused before the casts to size_t. Four-byte indices
  // are tested by type and not by size, because a float has four bytes too.
  if (Sparse.count < 0 || Sparse.indices.byteOffset < 0 || Sparse.values.byteOffset < 0 ||
      (IndexSize != 1 && IndexSize != 2 && Sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
    throw Error(Label + ": its sparse indices are malformed");
  const auto Count = static_cast<std::size_t>(Sparse.count);
  const TElements Indices = ElementsIn(Model, Sparse.indices.bufferView, std::size_t(Sparse.indices.byteOffset), Count,
                                       IndexSize, false, Label + " (sparse indices)");
  const TElements Values = ElementsIn(Model, Sparse.values.bufferView, std::size_t(Sparse.values.byteOffset), Count,
                                      ElementSize, false, Label + " (sparse values)");
  for (std::size_t K = 0; K < Count; ++K) {
    const std::uint32_t Target = ComponentAsIndex(Indices.At(K), IndexSize);
    // The target comes from the file and must be checked before it becomes an offset into Packed.
    if (Target >= A.count)
      throw Error(Label + ": sparse index " + std::to_string(K) + " is " + std::to_string(Target) +
                  ", but the accessor has " + std::to_string(A.count) + " elements");
    std::memcpy(&Packed[Target * ElementSize], Values.At(K), ElementSize);
  }
}

// Calls Visit(I, Bytes) for every element I of the accessor, ElementSize
// bytes at Bytes: straight from its buffer view, or, for a sparse accessor
// or one without a view, from a packed copy of the base data (or zeros)
// with the sparse values written over it.
template <class Visitor>
void VisitElements(const TModel& Model, int Accessor, std::size_t ElementSize, Visitor&& Visit) {
  const tinygltf::Accessor& A = AccessorAt(Model, Accessor);
  const std::string Label = AccessorLabel(Accessor);
  // Without a view no data in the file limits the count, so a few characters of JSON could ask for
  // any amount of zeros; the cap is what bounds the allocation below.
  if (A.bufferView < 0 && A.count > kMostZeroElements)
    throw Error(Label + " has no buffer view but counts " + std::to_string(A.count) + " elements; meshferry reads at most " +
                std::to_string(kMostZeroElements) + " such elements");
  // The base is checked to fit its view before anything is sized after it.
  const TElements Base = A.bufferView >= 0
                             ? ElementsIn(Model, A.bufferView, A.byteOffset, A.count, ElementSize, true, Label)
                             : TElements{};
  // Nothing has to be patched, so the visitor gets pointers straight into the view and no copy is
  // made.
  if (!A.sparse.isSparse && A.bufferView >= 0) {
    for (std::size_t I = 0; I < A.count; ++I) Visit(I, Base.At(I));
    return;
  }
  // The product cannot overflow: either the elements were shown to fit a view, or the count is
  // under the cap. The vector starts as zeros, which are the base values when there is no view.
  std::vector<unsigned char> Packed(A.count * ElementSize);
  if (A.bufferView >= 0)
    for (std::size_t I = 0; I < A.count; ++I) std::memcpy(&Packed[I * ElementSize], Base.At(I), ElementSize);
  // Has to come after the base copy, which would otherwise overwrite the sparse values.
  if (A.sparse.isSparse) WriteSparseValues(Model, A, Label, ElementSize, Packed);
  for (std::size_t I = 0; I < A.count; ++I) Visit(I, &Packed[I * ElementSize]);
}

// The accessor's elements where they lie packed in their buffer view (no
// stride beyond an element, not sparse, at least one): Count * ElementSize
// bytes, checked to fit, read at once; null for every other accessor, which
// VisitElements reads element by element.
const unsigned char* PackedElements(const TModel& Model, int Accessor, std::size_t ElementSize) {
  const tinygltf::Accessor& A = AccessorAt(Model, Accessor);
  if (A.sparse.isSparse || A.bufferView < 0 || A.count == 0) return nullptr;
  const TElements Base =
      ElementsIn(Model, A.bufferView, A.byteOffset, A.count, ElementSize, true, AccessorLabel(Accessor));
  // Interleaved data gives null here, but data that does not fit its view has already raised Error
  // in ElementsIn.
  return Base.Stride == ElementSize ? Base.Bytes.data() : nullptr;
}

// Expected is only wording for the message; Components is what gets compared.
const tinygltf::Accessor& CheckedShape(const TModel& Model, int Accessor, int Components, const char* Expected) {
  const tinygltf::Accessor& A = AccessorAt(Model, Accessor);
  if (ComponentsOf(A.type) != Components)
    throw Error(AccessorLabel(Accessor) + " holds elements of " + std::to_string(ComponentsOf(A.type)) +
                " components where " + Expected + " are needed");
  return A;
}

}  // namespace

std::span<const unsigned char> ViewBytes(const TModel& Model, int View) {
  if (View < 0 || static_cast<std::size_t>(View) >= Model.Model.bufferViews.size())
    throw Error("the file has no buffer view " + std::to_string(View));
  // Looked up before anything about the buffer is checked: decoded bytes stand for the whole view,
  // so its own buffer, offset and length no longer matter, even if that buffer is one without
  // data.
  if (const auto Decoded = Model.DecodedViews.find(View); Decoded != Model.DecodedViews.end()) return Decoded->second;
  const tinygltf::BufferView& V = Model.Model.bufferViews[static_cast<std::size_t>(View)];
  const std::string Label = "buffer view " + std::to_string(View);
  if (V.buffer < 0 || static_cast<std::size_t>(V.buffer) >= Model.Model.buffers.size())
    throw Error(Label + " names buffer " + std::to_string(V.buffer) + ", which the file does not have");
  if (std::find(Model.StandInBuffers.begin(), Model.StandInBuffers.end(), V.buffer) != Model.StandInBuffers.end())
    throw Error(Label + " lies in buffer " + std::to_string(V.buffer) + ", which has no data of its own (" +
                (V.extensions.count(kMeshopt) ? std::string("its data is compressed with ") + kMeshopt +
                                                    ", which this build of meshferry cannot decode"
                                              : std::string("it has no URI")) +
                ")");
  const std::span<const unsigned char> Data = BufferBytes(Model, V.buffer);
  // The offset is tested first so that the subtraction cannot wrap. In a buffer of 100 bytes,
  // offset 90 with length 20 fails, as only 10 bytes are left.
  if (V.byteOffset > Data.size() || V.byteLength > Data.size() - V.byteOffset)
    throw Error(Label + " reaches past the end of buffer " + std::to_string(V.buffer) + " (" +
                std::to_string(Data.size()) + " bytes)");
  return {Data.data() + V.byteOffset, V.byteLength};
}

std::span<const unsigned char> BufferBytes(const TModel& Model, int Buffer) {
  if (Buffer < 0 || static_cast<std::size_t>(Buffer) >= Model.Model.buffers.size())
    throw Error("the file has no buffer " + std::to_string(Buffer));
  // When GlbBin is set it takes the place of buffer 0, and the data tinygltf holds for that buffer
  // is not consulted. The returned span borrows the bytes, so their owner must outlive it.
  if (Buffer == 0 && Model.GlbBin) return *Model.GlbBin;
  return Model.Model.buffers[static_cast<std::size_t>(Buffer)].data;
}

// Returns count * Components floats, element after element: 4 positions of three components give
// 12 values. Integer components are converted, and scaled if the accessor is normalized. An
// accessor of no elements gives an empty vector.
std::vector<float> ReadFloats(const TModel& Model, int Accessor, int Components) {
  const tinygltf::Accessor& A = CheckedShape(Model, Accessor, Components, Components == 3 ? "three" : "two");
  const std::size_t Size = ComponentSize(A.componentType);
  if (Size == 0 || A.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
    throw Error(AccessorLabel(Accessor) + " has component type " + std::to_string(A.componentType) +
                ", which a vertex attribute cannot have");
  const auto N = static_cast<std::size_t>(Components);
  std::vector<float> Values;
  const bool Floats = A.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  // Only stored floats can be copied as a block, since the other types need converting one by one.
  // The copy takes the file's bytes as they are, so it relies on a little-endian host.
  if (const unsigned char* Packed = Floats ? PackedElements(Model, Accessor, Size * N) : nullptr) {
    Values.resize(A.count * N);
    std::memcpy(Values.data(), Packed, Values.size() * sizeof(float));
    return Values;
  }
  // Sized at the first element, once the data is known to be there.
  VisitElements(Model, Accessor, Size * N, [&](std::size_t I, const unsigned char* Element) {
    // The visitor runs in order from element 0, so the one resize comes before any pointer into
    // Values is taken.
    if (I == 0) Values.resize(A.count * N);
    float* Out = &Values[I * N];
    if (Floats)
      std::memcpy(Out, Element, 4 * N);
    else
      for (std::size_t C = 0; C < N; ++C) Out[C] = ComponentAsFloat(Element + C * Size, A.componentType, A.normalized);
  });
  return Values;
}

// Widens the indices to 32 bits and returns them as stored; comparing them with a vertex count is
// left to the caller.
std::vector<std::uint32_t> ReadIndices(const TModel& Model, int Accessor) {
  const tinygltf::Accessor& A = CheckedShape(Model, Accessor, 1, "single indices");
  const std::size_t Size = ComponentSize(A.componentType);
  if (A.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      A.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      A.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
    throw Error(AccessorLabel(Accessor) + " has component type " + std::to_string(A.componentType) +
                ", which indices cannot have");
  std::vector<std::uint32_t> Indices;
  if (const unsigned char* P = PackedElements(Model, Accessor, Size)) {
    Indices.resize(A.count);
    if (Size == 1)
      for (std::size_t I = 0; I < A.count; ++I) Indices[I] = P[I];
    // The shift binds tighter than the |, so the second byte is the high one: bytes 2 and 1 give 2
    // + 256 = 258.
    if (Size == 2)
      for (std::size_t I = 0; I < A.count; ++I) Indices[I] = std::uint32_t(P[2 * I] | P[2 * I + 1] << 8);
    if (Size == 4)
      for (std::size_t I = 0; I < A.count; ++I) Indices[I] = ComponentAsIndex(P + 4 * I, 4);
    return Indices;
  }
  // Sized at the first element, once the data is known to be there.
  const auto Store = [&](auto Load) {
    // Reached for strided, sparse, viewless or empty accessors; the last kind visits nothing and
    // leaves Indices empty.
    VisitElements(Model, Accessor, Size, [&](std::size_t I, const unsigned char* Element) {
      if (I == 0) Indices.resize(A.count);
      Indices[I] = Load(Element);
    });
  };
  // Size is 1, 2 or 4 after the type check above, so exactly one of these three runs.
  if (Size == 1) Store([](const unsigned char* P) { return std::uint32_t(P[0]); });
  if (Size == 2) Store([](const unsigned char* P) { return std::uint32_t(P[0] | P[1] << 8); });
  if (Size == 4) Store([](const unsigned char* P) { return ComponentAsIndex(P, 4); });
  return Indices;
}

// Gives the raw bytes and ignores the normalized flag. There is no block copy here: packed,
// strided and sparse data all go through VisitElements.
std::vector<std::array<std::uint8_t, 4>> ReadByte4(const TModel& Model, int Accessor) {
  const tinygltf::Accessor& A = CheckedShape(Model, Accessor, 4, "four bytes");
  if (A.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
    throw Error(AccessorLabel(Accessor) + " has component type " + std::to_string(A.componentType) +
                " where unsigned bytes are needed");
  std::vector<std::array<std::uint8_t, 4>> Values;
  VisitElements(Model, Accessor, 4, [&](std::size_t I, const unsigned char* Element) {
    if (I == 0) Values.resize(A.count);
    std::memcpy(Values[I].data(), Element, 4);
  });
  return Values;
}

}  // namespace meshferry::gltf
