/*
 * Reads scene settings and the material tree from a token stream into typed records. Keyword
 * tables drive it: ReadBlock is given a record and its table, and the table's functions take the
 * values that follow a keyword. Control descends from the list to a material, and from there to
 * its maps and sub-materials, all drawing on the one stream. Sub-materials go through the same
 * table as their parent, so the parse recurses. Map slots share one allocation, made when a
 * material's first map arrives.
 */
#include "ase/ASEMaterial.h"

#include <array>

#include "ase/BlockReader.h"

namespace meshferry {

namespace {

// The field is a template argument, so one body serves both scene colours and still converts to
// the plain function pointer the table holds. Alpha is set after the read, so a colour that fails
// to convert never reaches that step.
template <TASEColor TASEScene::*Field>
void ReadSceneColor(TASEScene& Scene, TTokenStream& Stream) {
  ReadColorInto(Stream, Scene.*Field);
  (Scene.*Field).A = 1;
}

constexpr std::array<TKeywordAction<TASEScene>, 7> kSceneKeywords{{
    {"*SCENE_FILENAME", [](TASEScene& Scene, TTokenStream& Stream) { Scene.FileName = ReadQuotedText(Stream); }},
    {"*SCENE_FIRSTFRAME", [](TASEScene& Scene, TTokenStream& Stream) { Scene.FirstFrame = ReadInteger(Stream); }},
    {"*SCENE_LASTFRAME", [](TASEScene& Scene, TTokenStream& Stream) { Scene.LastFrame = ReadInteger(Stream); }},
    {"*SCENE_FRAMESPEED", [](TASEScene& Scene, TTokenStream& Stream) { Scene.FrameSpeed = ReadInteger(Stream); }},
    {"*SCENE_TICKSPERFRAME",
     [](TASEScene& Scene, TTokenStream& Stream) { Scene.TicksPerFrame = ReadInteger(Stream); }},
    {"*SCENE_BACKGROUND_STATIC", &ReadSceneColor<&TASEScene::BackgroundStatic>},
    {"*SCENE_AMBIENT_STATIC", &ReadSceneColor<&TASEScene::AmbientStatic>},
}};

// The array size is written by hand and must follow the entries: too small does not compile, while
// too large leaves blank entries at the end. MapType and BitmapFilter are read as bare words, the
// other texts as quoted ones.
constexpr std::array<TKeywordAction<TASEMap>, 18> kMapKeywords{{
    {"*MAP_NAME", [](TASEMap& Map, TTokenStream& Stream) { Map.Name = ReadQuotedText(Stream); }},
    {"*MAP_CLASS", [](TASEMap& Map, TTokenStream& Stream) { Map.MapClass = ReadQuotedText(Stream); }},
    {"*MAP_SUBNO", [](TASEMap& Map, TTokenStream& Stream) { Map.SubNo = ReadInteger(Stream); }},
    {"*MAP_AMOUNT", [](TASEMap& Map, TTokenStream& Stream) { Map.Amount = ReadSingle(Stream); }},
    {"*BITMAP", [](TASEMap& Map, TTokenStream& Stream) { Map.Bitmap = ReadQuotedText(Stream); }},
    {"*MAP_TYPE", [](TASEMap& Map, TTokenStream& Stream) { Map.MapType = ReadWord(Stream); }},
    {"*UVW_U_OFFSET", [](TASEMap& Map, TTokenStream& Stream) { Map.UOffset = ReadSingle(Stream); }},
    {"*UVW_V_OFFSET", [](TASEMap& Map, TTokenStream& Stream) { Map.VOffset = ReadSingle(Stream); }},
    {"*UVW_U_TILING", [](TASEMap& Map, TTokenStream& Stream) { Map.UTiling = ReadSingle(Stream); }},
    {"*UVW_V_TILING", [](TASEMap& Map, TTokenStream& Stream) { Map.VTiling = ReadSingle(Stream); }},
    {"*UVW_ANGLE", [](TASEMap& Map, TTokenStream& Stream) { Map.Angle = ReadSingle(Stream); }},
    {"*UVW_BLUR", [](TASEMap& Map, TTokenStream& Stream) { Map.Blur = ReadSingle(Stream); }},
    {"*UVW_BLUR_OFFSET", [](TASEMap& Map, TTokenStream& Stream) { Map.BlurOffset = ReadSingle(Stream); }},
    {"*UVW_NOUSE_AMT", [](TASEMap& Map, TTokenStream& Stream) { Map.NoiseAmount = ReadSingle(Stream); }},
    {"*UVW_NOISE_SIZE", [](TASEMap& Map, TTokenStream& Stream) { Map.NoiseSize = ReadSingle(Stream); }},
    {"*UVW_NOISE_LEVEL", [](TASEMap& Map, TTokenStream& Stream) { Map.NoiseLevel = ReadSingle(Stream); }},
    {"*UVW_NOISE_PHASE", [](TASEMap& Map, TTokenStream& Stream) { Map.NoisePhase = ReadSingle(Stream); }},
    {"*BITMAP_FILTER", [](TASEMap& Map, TTokenStream& Stream) { Map.BitmapFilter = ReadWord(Stream); }},
}};

// The material's first map makes the room for all its slots, which the
// map's block claims with its own memory.
template <std::size_t Slot>
void ReadMap(TASEMaterial& Material, TTokenStream& Stream) {
  // Must come before Room, which makes the allocation and turns HasRoom true; asked later, the
  // room would never be claimed. With 8-byte pointers the eleven slots are 88 bytes, passed
  // through HeapBytes. A second map in the same material finds the room made and claims nothing
  // here.
  if (!Material.Maps.HasRoom()) Stream.ClaimRecordBytes(HeapBytes(sizeof(TASEMapSlots::TRoom)), "block");
  PlaceAndParse(Material.Maps.Room(Slot), Stream);
}

// The number after "*SUBMATERIAL" is read and dropped: sub-materials keep
// the order of their blocks.
void ReadSubMaterial(TASEMaterial& Material, TTokenStream& Stream) {
  // The number stands between the keyword and the block, so it has to be consumed before the block
  // can be parsed. It is not converted: a first "*SUBMATERIAL 5" still becomes SubMaterials[0].
  Stream.NextToken();
  AppendAndParse(Material.SubMaterials, Stream);
}

// Serves listed materials and sub-materials alike. The eleven map keywords differ only in the slot
// number compiled into ReadMap, so a repeated keyword reaches the same slot again and its new map
// replaces the old one. *MATERIAL_XP_FALLOFF takes a number, but *MATERIAL_FALLOFF takes a word.
constexpr std::array<TKeywordAction<TASEMaterial>, 27> kMaterialKeywords{{
    {"*MATERIAL_NAME", [](TASEMaterial& Material, TTokenStream& Stream) { Material.Name = ReadQuotedText(Stream); }},
    {"*MATERIAL_CLASS",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.MaterialClass = ReadQuotedText(Stream); }},
    {"*MATERIAL_AMBIENT",
     [](TASEMaterial& Material, TTokenStream& Stream) { ReadColorInto(Stream, Material.Ambient); }},
    {"*MATERIAL_DIFFUSE",
     [](TASEMaterial& Material, TTokenStream& Stream) { ReadColorInto(Stream, Material.Diffuse); }},
    {"*MATERIAL_SPECULAR",
     [](TASEMaterial& Material, TTokenStream& Stream) { ReadColorInto(Stream, Material.Specular); }},
    {"*MATERIAL_SHINE", [](TASEMaterial& Material, TTokenStream& Stream) { Material.Shine = ReadSingle(Stream); }},
    {"*MATERIAL_SHINESTRENGTH",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.ShineStrength = ReadSingle(Stream); }},
    {"*MATERIAL_TRANSPARENCY",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.Transparency = ReadSingle(Stream); }},
    {"*MATERIAL_WIRESIZE",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.WireSize = ReadSingle(Stream); }},
    {"*MATERIAL_SHADING", [](TASEMaterial& Material, TTokenStream& Stream) { Material.Shading = ReadWord(Stream); }},
    {"*MATERIAL_XP_FALLOFF",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.XpFalloff = ReadSingle(Stream); }},
    {"*MATERIAL_SELFILLUM",
     [](TASEMaterial& Material, TTokenStream& Stream) { Material.SelfIllum = ReadSingle(Stream); }},
    {"*MATERIAL_FALLOFF", [](TASEMaterial& Material, TTokenStream& Stream) { Material.Falloff = ReadWord(Stream); }},
    {"*MATERIAL_XP_TYPE", [](TASEMaterial& Material, TTokenStream& Stream) { Material.XpType = ReadWord(Stream); }},
    {"*MAP_AMBIENT", &ReadMap<kMapAmbient>},
    {"*MAP_DIFFUSE", &ReadMap<kMapDiffuse>},
    {"*MAP_SPECULAR", &ReadMap<kMapSpecular>},
    {"*MAP_SHINE", &ReadMap<kMapShine>},
    {"*MAP_SHINESTRENGTH", &ReadMap<kMapShineStrength>},
    {"*MAP_SELFILLUM", &ReadMap<kMapSelfIllum>},
    {"*MAP_OPACITY", &ReadMap<kMapOpacity>},
    {"*MAP_FILTERCOLOR", &ReadMap<kMapFilterColor>},
    {"*MAP_BUMP", &ReadMap<kMapBump>},
    {"*MAP_REFLECT", &ReadMap<kMapReflect>},
    {"*MAP_REFRACT", &ReadMap<kMapRefract>},
    {"*SUBMATERIAL", &ReadSubMaterial},
    {"*NUMSUBMTLS", [](TASEMaterial& Material, TTokenStream& Stream) { Material.NumSubMtls = ReadInteger(Stream); }},
}};

// Both the table key and the name given to SlotAt, so the two cannot drift apart.
constexpr std::string_view kMaterialLine = "*MATERIAL";

// The material goes into the slot its index names; one already there is
// replaced and released.
void ReadListMaterial(TASEMaterialList& List, TTokenStream& Stream) {
  const TElementIndex Index = ReadElementIndex(Stream);
  // SlotAt gives a reference into Materials, which growing the vector would invalidate. That
  // cannot happen while this block is parsed, because the material's table adds only to its own
  // SubMaterials. With an empty list, index 3 makes four slots and fills the last.
  PlaceAndParse(SlotAt(Stream, List.Materials, kMaterialLine, Index), Stream);
}

// No entry takes a declared count, so the length of Materials follows from the indices alone.
constexpr std::array<TKeywordAction<TASEMaterialList>, 1> kMaterialListKeywords{{
    {kMaterialLine, &ReadListMaterial},
}};

}  // namespace

// make_unique starts all slots empty, and later calls reuse the same array, so a returned
// reference stays valid as long as this object keeps its room. Slot is not checked and must be
// below kMapSlotCount.
TASEMapSlots::TSlot& TASEMapSlots::Room(std::size_t Slot) {
  if (!Slots_) Slots_ = std::make_unique<TRoom>();
  return (*Slots_)[Slot];
}

// Lets indexing and iteration work before any room exists, without allocating. Iterators obtained
// then point into the shared constant, so they do not see a map added later through Room; begin
// and end must be taken on the same side of that first call.
const TASEMapSlots::TRoom& TASEMapSlots::All() const {
  // What a material without maps shows: a constant, never written.
  static const TRoom kNoMaps;
  return Slots_ ? *Slots_ : kNoMaps;
}

void TASEScene::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kSceneKeywords); }

// Absent keywords leave the defaults, so a UTiling of 0 can mean either that the file wrote 0 or
// that it gave no tiling.
void TASEMap::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kMapKeywords); }

// Reached again through ReadSubMaterial for nested blocks, so the call depth grows with the
// nesting in the file.
void TASEMaterial::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kMaterialKeywords); }

void TASEMaterialList::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kMaterialListKeywords); }

}  // namespace meshferry
