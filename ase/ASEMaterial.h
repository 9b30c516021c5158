#pragma once
// The *SCENE block and the *MATERIAL_LIST block with its materials,
// sub-materials and texture maps. Every value goes into a typed field and is
// not interpreted further.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ase/ASERecords.h"
#include "ase/TokenStream.h"

namespace meshferry {

class TASEScene {
 public:
  std::string FileName;
  std::int32_t FirstFrame = 0;
  std::int32_t LastFrame = 0;
  std::int32_t FrameSpeed = 0;
  std::int32_t TicksPerFrame = 0;
  // The file gives three components; A is set back to 1 after each.
  TASEColor BackgroundStatic = kOpaqueBlack;
  TASEColor AmbientStatic = kOpaqueBlack;

  void Parse(TTokenStream& Stream);
};

// One texture map (*MAP_AMBIENT and its ten sisters). The tilings start at
// 0, not 1.
class TASEMap {
 public:
  std::string Name;
  std::string MapClass;
  std::int32_t SubNo = 0;
  float Amount = 0;
  std::string Bitmap;
  std::string MapType;
  float UOffset = 0;
  float VOffset = 0;
  float UTiling = 0;
  float VTiling = 0;
  float Angle = 0;
  float Blur = 0;
  float BlurOffset = 0;
  // Keyword "*UVW_NOUSE_AMT", exactly as the exporter spells it.
  float NoiseAmount = 0;
  float NoiseSize = 0;
  float NoiseLevel = 0;
  float NoisePhase = 0;
  std::string BitmapFilter;

  void Parse(TTokenStream& Stream);
};

// The map slots of a material, in this order.
enum TASEMapSlot : std::size_t {
  kMapAmbient,
  kMapDiffuse,
  kMapSpecular,
  kMapShine,
  kMapShineStrength,
  kMapSelfIllum,
  kMapOpacity,
  kMapFilterColor,
  kMapBump,
  kMapReflect,
  kMapRefract,
  kMapSlotCount
};

// The map slots of a material, indexed by TASEMapSlot. Room for them is made
// only when the material's first map is read: most materials have one map
// or none, and eleven empty slots in each of a million materials would be
// 88 MB of nothing.
class TASEMapSlots {
 public:
  using TSlot = std::unique_ptr<TASEMap>;
  // The room made for all the slots at once.
  using TRoom = std::array<TSlot, kMapSlotCount>;
  // The map in Slot, or none.
  const TSlot& operator[](std::size_t Slot) const { return All()[Slot]; }
  // Slot itself, for a map to be put in; makes room for the slots.
  TSlot& Room(std::size_t Slot);
  // Room has been made for the slots.
  bool HasRoom() const { return Slots_ != nullptr; }
  // Every slot in order, the empty ones included.
  auto begin() const { return All().begin(); }
  auto end() const { return All().end(); }

 private:
  const TRoom& All() const;
  std::unique_ptr<TRoom> Slots_;
};

// A *MATERIAL of the list or a *SUBMATERIAL of a material; sub-materials are
// full materials and nest.
class TASEMaterial {
 public:
  std::string Name;
  std::string MaterialClass;
  // The file gives three components; A stays as it is.
  TASEColor Ambient = kOpaqueBlack;
  TASEColor Diffuse = kOpaqueBlack;
  TASEColor Specular = kOpaqueBlack;
  float Shine = 0;
  float ShineStrength = 0;
  float Transparency = 1;
  float WireSize = 1;
  std::string Shading;
  float XpFalloff = 0;
  float SelfIllum = 0;
  std::string Falloff;
  std::string XpType;
  TASEMapSlots Maps;
  // In the order their blocks stand, whatever number the file gives them.
  std::vector<std::unique_ptr<TASEMaterial>> SubMaterials;
  // As declared; never compared with SubMaterials.
  std::int32_t NumSubMtls = 0;

  void Parse(TTokenStream& Stream);
};

class TASEMaterialList {
 public:
  // Indexed by the number after "*MATERIAL": as many slots as the highest
  // index plus one, empty where no block stood.
  std::vector<std::unique_ptr<TASEMaterial>> Materials;

  void Parse(TTokenStream& Stream);
};

}  // namespace meshferry
