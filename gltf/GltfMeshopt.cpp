// EXT_meshopt_compression: buffer views whose bytes are meshoptimizer's
// vertex or index codec output, decoded with Debian's libmeshoptimizer where
// the build has it.
#include <string>

#include "gltf/GltfModel.h"
#include "platform/Error.h"

#ifdef MESHFERRY_GLTF_MESHOPT
#include <meshoptimizer.h>
#endif

namespace meshferry::gltf {

namespace {

std::string ViewLabel(int View) { return "buffer view " + std::to_string(View); }

// The extension's own fields, not those of the buffer view that carries it. ByteOffset and
// ByteLength place the compressed input in Buffer, while Count times ByteStride is the size of the
// decoded output. Filter stays "NONE" when the extension gives no filter.
struct TCompressedView {
  int Buffer = -1;
  std::size_t ByteOffset = 0, ByteLength = 0, ByteStride = 0, Count = 0;
  std::string Mode, Filter = "NONE";
};

// A missing optional field reads as 0; a field of another type is refused even when it is
// optional.
std::size_t SizeField(const tinygltf::Value& Object, const char* Key, bool Required, int View) {
  const tinygltf::Value& Field = Object.Get(Key);
  if (!Field.IsNumber()) {
    if (!Required && Field.Type() == tinygltf::NULL_TYPE) return 0;
    throw Error(ViewLabel(View) + ": its " + kMeshopt + " extension has no number \"" + Key + "\"");
  }
  const double Value = Field.GetNumberAsDouble();
  // The negated range test also catches NaN, and it runs before the cast because converting a
  // double outside the integer's range is undefined. The round trip then refuses fractions: 2.5
  // becomes 2, which differs.
  if (!(Value >= 0 && Value <= 4294967295.0) || Value != static_cast<double>(static_cast<std::uint64_t>(Value)))
    throw Error(ViewLabel(View) + ": its " + kMeshopt + " \"" + Key + "\" is not a count");
  return static_cast<std::size_t>(Value);
}

TCompressedView CompressedViewOf(const tinygltf::Value& Extension, int View) {
  if (!Extension.IsObject()) throw Error(ViewLabel(View) + ": its " + kMeshopt + " extension is not an object");
  TCompressedView C;
  // SizeField admits values up to 4294967295, more than an int holds. Such a value turns negative
  // here (4294967295 becomes -1), so DecodeMeshoptViews tests for a negative buffer as well as one
  // too large.
  C.Buffer = static_cast<int>(SizeField(Extension, "buffer", true, View));
  C.ByteOffset = SizeField(Extension, "byteOffset", false, View);
  C.ByteLength = SizeField(Extension, "byteLength", true, View);
  C.ByteStride = SizeField(Extension, "byteStride", true, View);
  C.Count = SizeField(Extension, "count", true, View);
  const tinygltf::Value& Mode = Extension.Get("mode");
  C.Mode = Mode.IsString() ? Mode.Get<std::string>() : std::string();
  if (const tinygltf::Value& Filter = Extension.Get("filter"); Filter.IsString()) C.Filter = Filter.Get<std::string>();
  return C;
}

// Compressed vertex data shrinks at most to about a 64th (two header bits
// for sixteen bytes); a view that claims more output than that of its input
// is refused before its output is allocated.
void CheckPlausibleSize(const TCompressedView& C, int View) {
  // Both factors fit in 32 bits, so the 64-bit product cannot overflow. The fixed 65536 leaves
  // room for short inputs: 100 compressed bytes may claim up to 71936, so 6000 elements of 12
  // bytes (72000) are refused. A stride of 0 would pass that comparison with an output of 0 and
  // needs its own test.
  const std::uint64_t Output = std::uint64_t(C.Count) * C.ByteStride;
  if (C.ByteStride == 0 || C.ByteStride > 256 || Output > 64 * std::uint64_t(C.ByteLength) + 65536)
    throw Error(ViewLabel(View) + ": its " + kMeshopt + " data (" + std::to_string(C.ByteLength) +
                " bytes) cannot hold " + std::to_string(C.Count) + " elements of " + std::to_string(C.ByteStride) +
                " bytes");
}

#ifdef MESHFERRY_GLTF_MESHOPT
// Undoes the filter in place, on bytes the codec has already unpacked. The library's filter
// functions return no status, so mode and stride have to be checked before each call.
void Unfilter(std::vector<unsigned char>& Data, const TCompressedView& C, int View) {
  const auto Fail = [&] {
    throw Error(ViewLabel(View) + ": the " + kMeshopt + " filter \"" + QuotedToken(C.Filter) + "\" does not fit a stride of " +
                std::to_string(C.ByteStride));
  };
  if (C.Filter == "NONE") return;
  if (C.Mode != "ATTRIBUTES") Fail();
  if (C.Filter == "OCTAHEDRAL") {
    if (C.ByteStride != 4 && C.ByteStride != 8) Fail();
    meshopt_decodeFilterOct(Data.data(), C.Count, C.ByteStride);
  } else if (C.Filter == "QUATERNION") {
    if (C.ByteStride != 8) Fail();
    meshopt_decodeFilterQuat(Data.data(), C.Count, C.ByteStride);
  } else if (C.Filter == "EXPONENTIAL") {
    if (C.ByteStride % 4 != 0) Fail();
    meshopt_decodeFilterExp(Data.data(), C.Count, C.ByteStride);
  } else {
    throw Error(ViewLabel(View) + ": the " + kMeshopt + " filter \"" + QuotedToken(C.Filter) + "\" is unknown");
  }
}

std::vector<unsigned char> Decode(const TCompressedView& C, const unsigned char* Source, int View) {
  // The allocation relies on CheckPlausibleSize having bounded the product and kept the stride to
  // 256 or less.
  std::vector<unsigned char> Data(C.Count * C.ByteStride);
  int Result = -1;
  if (C.Mode == "ATTRIBUTES") {
    if (C.ByteStride % 4 != 0)
      throw Error(ViewLabel(View) + ": a " + kMeshopt + " attribute stride must be a multiple of 4, not " +
                  std::to_string(C.ByteStride));
    Result = meshopt_decodeVertexBuffer(Data.data(), C.Count, C.ByteStride, Source, C.ByteLength);
  } else if (C.Mode == "TRIANGLES" || C.Mode == "INDICES") {
    if (C.ByteStride != 2 && C.ByteStride != 4)
      throw Error(ViewLabel(View) + ": " + kMeshopt + " indices are 2 or 4 bytes, not " +
                  std::to_string(C.ByteStride));
    // The triangle codec works on whole triangles, the sequence codec on any count: 4 indices pass
    // as INDICES but not as TRIANGLES.
    if (C.Mode == "TRIANGLES" && C.Count % 3 != 0)
      throw Error(ViewLabel(View) + ": " + std::to_string(C.Count) + " " + kMeshopt +
                  " triangle indices are no whole triangles");
    Result = C.Mode == "TRIANGLES"
                 ? meshopt_decodeIndexBuffer(Data.data(), C.Count, C.ByteStride, Source, C.ByteLength)
                 : meshopt_decodeIndexSequence(Data.data(), C.Count, C.ByteStride, Source, C.ByteLength);
  } else {
    throw Error(ViewLabel(View) + ": the " + kMeshopt + " mode \"" + QuotedToken(C.Mode) + "\" is unknown");
  }
  // The codecs return 0 on success. This has to be tested before Unfilter, which would otherwise
  // work on partly decoded bytes.
  if (Result != 0) throw Error(ViewLabel(View) + ": its " + kMeshopt + " data is malformed");
  Unfilter(Data, C, View);
  return Data;
}
#endif

}  // namespace

bool DecodesMeshopt() {
#ifdef MESHFERRY_GLTF_MESHOPT
  return true;
#else
  return false;
#endif
}

// Views without the extension are passed over, and the first bad one ends the loop by raising. The
// checks run in every build; only the decoding depends on the library.
void DecodeMeshoptViews(TModel& Model) {
  for (std::size_t I = 0; I < Model.Model.bufferViews.size(); ++I) {
    const auto& Extensions = Model.Model.bufferViews[I].extensions;
    const auto Extension = Extensions.find(kMeshopt);
    if (Extension == Extensions.end()) continue;
    const int View = static_cast<int>(I);
    const TCompressedView C = CompressedViewOf(Extension->second, View);
    // BufferBytes expects a buffer that exists, so the index is settled first.
    if (C.Buffer < 0 || static_cast<std::size_t>(C.Buffer) >= Model.Model.buffers.size())
      throw Error(ViewLabel(View) + ": its " + kMeshopt + " data names buffer " + std::to_string(C.Buffer) +
                  ", which the file does not have");
    const std::span<const unsigned char> Source = BufferBytes(Model, C.Buffer);
    // Comparing the length with what remains after the offset avoids a sum that could wrap, and
    // the first test keeps the subtraction from going below zero. With 100 bytes and an offset of
    // 90, a length of 20 exceeds the remaining 10.
    if (C.ByteOffset > Source.size() || C.ByteLength > Source.size() - C.ByteOffset)
      throw Error(ViewLabel(View) + ": its " + kMeshopt + " data reaches past the end of buffer " +
                  std::to_string(C.Buffer));
    CheckPlausibleSize(C, View);
#ifdef MESHFERRY_GLTF_MESHOPT
    Model.DecodedViews[View] = Decode(C, Source.data() + C.ByteOffset, View);
#endif
  }
}

}  // namespace meshferry::gltf
