// What the picture loader knows of a picture class: a name, the class it derives from, how to
// create an instance and, for the image readers, the content test. The classes themselves are
// plain objects defined once (a `static const GraphicClass`) by each reader or by the GUI's
// adapter; the loader and the registry refer to them by address. No Qt here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vistarel::readers {

// A loaded picture of any class. The image readers derive from it through
// TImageReaderGraphic; the GUI adapter derives its own classes for the codecs of the platform.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Loads the picture from a file; every failure raises an exception of the readers'
    // family (EGraphicError and its descendants).
    virtual void LoadFromFile(const std::string &fileName) = 0;
};

struct GraphicClass {
    std::string_view name;
    // The class this one derives from: removing a class from the loader removes its
    // descendants with it.
    const GraphicClass *parent = nullptr;
    std::unique_ptr<TGraphic> (*create)() = nullptr;
    // Content test of the image readers (`CanLoad`); null for every other class.
    bool (*canLoad)(std::span<const std::uint8_t> data) = nullptr;

    // True for this class itself and for every class derived from `base`.
    bool InheritsFrom(const GraphicClass &base) const {
        for (const GraphicClass *c = this; c; c = c->parent)
            if (c == &base)
                return true;
        return false;
    }
};

// Extensions are compared without regard to ASCII case only (no locale).
bool SameExtension(std::string_view a, std::string_view b);

} // namespace vistarel::readers
