// What a Photoshop document holds beside its merged image: the grid and guides of its image
// resources and its layers (bounds, blend mode, opacity, options, mask, blending ranges,
// names, text-layer data). Nothing in the program draws layers, so their channel data is
// skipped, not decoded. No Qt here.
#pragma once

#include "readers/byte_cursor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistarel::readers {

struct TPSDRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TPSDLayerBlendMode : uint8_t {
    lbmNormal,
    lbmDarken,
    lbmLighten,
    lbmHue,
    lbmSaturation,
    lbmColor,
    lbmLuminosity,
    lbmMultiply,
    lbmScreen,
    lbmDissolve,
    lbmOverlay,
    lbmHardLight,
    lbmSoftLight,
    lbmDifference,
    lbmExclusion,
    lbmColorDodge,
    lbmColorBurn
};

enum class TPSDLayerClipping : uint8_t { lcBase, lcNonBase };
enum class TPSDLayerType : uint8_t { ltBitmap, ltText, ltMask };

// Sets of flags, as bits.
enum TPSDLayerOption : uint8_t {
    loTransparencyProtected = 1 << 0,
    loHidden = 1 << 1,
    loIrrelevantData = 1 << 2,
};
enum TPSDLayerMaskFlag : uint8_t {
    lmfRelativePosition = 1 << 0,
    lmfMaskDisabled = 1 << 1,
    lmfInvertMask = 1 << 2,
};

struct TPSDLayerMaskData {
    TPSDRect Bounds;
    uint8_t DefaultColor = 0;
    uint8_t Flags = 0; // TPSDLayerMaskFlag bits
    uint8_t UserMaskBackground = 0;
};

struct TPSDCompositeGrayBlend {
    uint8_t Black1 = 0, Black2 = 0, White1 = 0, White2 = 0;
};

struct TPSDChannel {
    int16_t ChannelID = 0;
    uint32_t Size = 0; // bytes of the channel's data, compression code included
    TPSDCompositeGrayBlend BlendSourceRange, BlendTargetRange;
};

struct TPSDDescriptor;
struct TPSDItemData;
using TPSDItemList = std::vector<TPSDItemData>;

struct TPSDItemData {
    uint32_t ItemType = 0; // the row of the item type in the table of known types
    std::u16string ClassID, KeyID, Name;
    int32_t Units = 0;
    double Value = 0;
    std::u16string TypeID, EnumValue;
    uint32_t Offset = 0;
    int32_t IntValue = 0;
    bool BoolValue = false;
    std::shared_ptr<TPSDItemList> List;
    std::vector<uint8_t> Data;
    std::shared_ptr<TPSDDescriptor> Descriptor;
};

struct TPSDDescriptorItem {
    std::u16string Key;
    TPSDItemData Data;
};

struct TPSDDescriptor {
    std::u16string ClassID, ClassID2;
    std::vector<TPSDDescriptorItem> Items;
};

struct TTypeTransform {
    double XX = 0, XY = 0, YX = 0, YY = 0, TX = 0, TY = 0;
};
struct TDoubleRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPSDTypeToolInfo {
    TTypeTransform Transform;
    TPSDDescriptor TextDescriptor, WarpDescriptor;
    TDoubleRect WarpRectangle;
};

struct TPSDGuide {
    float Location = 0;
    bool IsHorizontal = false;
};
struct TPSDGridSettings {
    float HorizontalCycle = 0, VerticalCycle = 0;
    std::vector<TPSDGuide> Guides;
};

struct TPhotoshopLayer {
    TPSDRect Bounds;
    TPSDLayerBlendMode BlendMode = TPSDLayerBlendMode::lbmNormal;
    uint8_t Opacity = 255;
    TPSDLayerClipping Clipping = TPSDLayerClipping::lcBase;
    uint8_t Options = 0; // TPSDLayerOption bits
    TPSDLayerMaskData MaskData;
    TPSDCompositeGrayBlend CompositeGrayBlendSource, CompositeGrayBlendDestination;
    std::vector<TPSDChannel> Channels;
    std::u16string Name;
    TPSDLayerType LayerType = TPSDLayerType::ltBitmap;
    TPSDTypeToolInfo TypeToolInfo;
};

struct TPhotoshopLayers {
    std::vector<TPhotoshopLayer> Layers;
    // The stated layer count was negative: the first extra channel of the merged image is
    // its transparency.
    bool MergedAlpha = false;
    // Global layer mask information.
    uint16_t OverlayColorSpace = 0;
    uint16_t ColorComponents[4] = {};
    uint16_t LayerMaskOpacity = 0;
    uint8_t Kind = 0;
    // Reading stopped at damaged data; the layers before it are kept.
    bool Damaged = false;
};

// Limits on what a damaged file can make us build.
inline constexpr int kMaxDescriptorDepth = 16;
inline constexpr uint32_t kMaxDescriptorItems = 100000; // over one descriptor tree
inline constexpr uint16_t kMaxLayerChannels = 56;

// Reads a descriptor at the cursor. Unknown item types, too deep nesting and counts beyond
// the data raise EInvalidGraphic; `itemBudget` is decremented per item read.
TPSDDescriptor ReadPSDDescriptor(ByteCursor &cursor, int depth, uint32_t &itemBudget);

// Walks the image resources section (its own bytes), reading the grid and guides into
// `grid` when the section holds them. Damaged blocks end the walk quietly.
void ReadPSDImageResources(ByteCursor section, TPSDGridSettings &grid);

// Reads the layer information into `layers`: `info` holds its bytes after the length field,
// all of them (`complete`) or only the first ones. Answers false when the records run past
// the end of an incomplete span (read again with more bytes). Never raises: damaged data
// keeps the records read before it and sets `Damaged`.
bool ReadPSDLayerInfo(std::span<const uint8_t> info, bool complete, TPhotoshopLayers &layers);

// The global layer mask information, its bytes after the length field.
void ReadPSDGlobalLayerMask(std::span<const uint8_t> mask, TPhotoshopLayers &layers);

} // namespace vistarel::readers
