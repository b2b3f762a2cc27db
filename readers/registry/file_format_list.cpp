/*
 * Keeps two linked lists: class entries, and extension entries that each point to a class entry
 * and are counted there. Registration finds or creates the class entry, counts the new extension
 * and passes the pair on to the picture loader; removal lowers the count, and a class entry goes
 * with its last extension. Lookups go either by extension through that link or by content through
 * the class list, in registration order. The dialog filter is built from the same two lists.
 * Nothing here locks, so changes must not overlap with lookups.
 */
#include "readers/registry/file_format_list.h"

#include "readers/file_bytes.h"
#include "readers/graphic_errors.h"

#include <algorithm>

namespace vistarel::readers {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return LowerAscii(x) < LowerAscii(y);
    });
}

// Turns {"tif", "tiff"} into "*.tif *.tiff"; an empty list gives an empty string.
std::string JoinPatterns(const std::vector<std::string> &extensions) {
    std::string pattern;
    for (const std::string &e : extensions)
        pattern += (pattern.empty() ? "*." : " *.") + e;
    return pattern;
}

} // namespace

TFileFormatList::~TFileFormatList() {
    Clear();
}

void TFileFormatList::Clear() {
    // The loader is served first, since the classes to remove are read from classList_. It drops
    // entries by class, so entries of these classes that were added to it directly go too.
    for (const auto &entry : classList_)
        loader_.UnregisterGraphicClass(*entry->graphicClass);
    // From here until the next line the extension entries point to freed class entries, so nothing
    // may read them in between.
    classList_.clear();
    extensionList_.clear();
}

int TFileFormatList::FindExtension(std::string_view extension) const {
    if (extension.empty())
        return -1;
    for (size_t i = 0; i < extensionList_.size(); ++i)
        if (SameExtension(extensionList_[i]->extension, extension))
            return int(i);
    return -1;
}

// Classes are told apart by address, so two objects with equal names would count as two classes.
int TFileFormatList::FindClass(const GraphicClass &graphicClass) const {
    for (size_t i = 0; i < classList_.size(); ++i)
        if (classList_[i]->graphicClass == &graphicClass)
            return int(i);
    return -1;
}

// Returns the class entry with one more reference counted, so each call must be matched by one
// extension entry that keeps the pointer. The pointer stays valid when classList_ grows, because
// the vector holds unique_ptrs and not the entries themselves.
TFileFormatList::TClassEntry *TFileFormatList::TakeClassEntry(const GraphicClass &graphicClass,
                                                              std::string_view common) {
    TClassEntry *entry;
    const int index = FindClass(graphicClass);
    if (index >= 0) {
        entry = classList_[size_t(index)].get();
    } else {
        classList_.push_back(std::make_unique<TClassEntry>(TClassEntry{&graphicClass, {}, 0}));
        entry = classList_.back().get();
    }
    // An empty text keeps the description set by an earlier extension: "jfif" can name the class
    // and "jpg" then add only its own text.
    if (!common.empty())
        entry->description = std::string(common);
    ++entry->count;
    return entry;
}

// Gives back one reference from TakeClassEntry. The entry may be freed here, so callers must not
// use the pointer afterwards.
void TFileFormatList::DropClassReference(TClassEntry *entry) {
    if (--entry->count > 0)
        return;
    std::erase_if(classList_, [&](const auto &e) { return e.get() == entry; });
}

void TFileFormatList::RegisterFileFormat(std::string_view extension, std::string_view common,
                                         std::string_view individual, TFormatTypes formatTypes,
                                         bool replace, const GraphicClass &graphicClass) {
    if (extension.empty())
        return;
    const int index = FindExtension(extension);
    TExtensionEntry *entry;
    if (index < 0) {
        // TakeClassEntry runs while the new entry is being built, so a class seen for the first
        // time is created here with count 1.
        extensionList_.push_back(std::make_unique<TExtensionEntry>(
            TExtensionEntry{std::string(extension), std::string(individual), formatTypes,
                            TakeClassEntry(graphicClass, common)}));
        entry = extensionList_.back().get();
    } else {
        if (!replace)
            RaiseGraphicErrorFmt(2, std::string(extension));
        entry = extensionList_[size_t(index)].get();
        // The extension moves to another class. The new reference is taken and stored before the
        // old one is dropped, so classReference does not point to a freed entry at any moment.
        if (entry->classReference->graphicClass != &graphicClass) {
            TClassEntry *old = entry->classReference;
            entry->classReference = TakeClassEntry(graphicClass, common);
            DropClassReference(old);
        }
        entry->formatTypes = formatTypes;
    }
    // The class description is read only now, after TakeClassEntry may have set it, so an
    // extension without a text of its own reaches the loader with the class text.
    loader_.RegisterFileFormat(
        extension,
        individual.empty() ? std::string_view(entry->classReference->description) : individual,
        graphicClass);
}

void TFileFormatList::UnregisterFileFormat(std::string_view extension,
                                           const GraphicClass &graphicClass) {
    if (!extension.empty()) {
        const int index = FindExtension(extension);
        if (index < 0)
            return;
        TClassEntry *classEntry = extensionList_[size_t(index)]->classReference;
        extensionList_.erase(extensionList_.begin() + index);
        // This must come before DropClassReference, which frees the entry when its count is 1.
        // With a higher count the loader keeps all its entries for the class, as it can only
        // remove whole classes.
        if (classEntry->count == 1)
            loader_.UnregisterGraphicClass(*classEntry->graphicClass);
        DropClassReference(classEntry);
        return;
    }
    const int classIndex = FindClass(graphicClass);
    if (classIndex < 0)
        return;
    TClassEntry *classEntry = classList_[size_t(classIndex)].get();
    // Walking from the end keeps the indexes still to be visited valid after an erase. The count
    // also ends the loop early: once it reaches 0, no extension refers to the class any more.
    for (size_t i = extensionList_.size(); i-- > 0 && classEntry->count > 0;) {
        if (extensionList_[i]->classReference == classEntry) {
            extensionList_.erase(extensionList_.begin() + std::ptrdiff_t(i));
            --classEntry->count;
        }
    }
    loader_.UnregisterGraphicClass(graphicClass);
    // classIndex is still right, since only extensionList_ was changed since the search.
    classList_.erase(classList_.begin() + classIndex);
}

std::string TFileFormatList::GetDescription(const GraphicClass &graphicClass) const {
    const int index = FindClass(graphicClass);
    return index < 0 ? std::string() : classList_[size_t(index)]->description;
}

std::vector<std::string> TFileFormatList::GetExtensionList() const {
    std::vector<std::string> list;
    for (const auto &e : extensionList_)
        list.push_back(e->extension);
    return list;
}

const GraphicClass *TFileFormatList::GraphicFromExtension(std::string_view s) const {
    // Only text with a dot is cut: ".png" and "dir/a.png" both give "png", while "png" is looked
    // up as it stands. In "dir.v2/photo" the dot belongs to the folder, so the result is null.
    if (s.find('.') != std::string_view::npos) {
        s = FileExtension(s);
        if (s.empty())
            return nullptr;
    }
    const int index = FindExtension(s);
    return index < 0 ? nullptr : extensionList_[size_t(index)]->classReference->graphicClass;
}

const GraphicClass *TFileFormatList::GraphicFromContent(std::span<const std::uint8_t> data) const {
    // Classes without a content test are passed over. When several tests would accept the data,
    // the class registered first wins, so registration order matters here.
    for (const auto &entry : classList_)
        if (entry->graphicClass->canLoad && entry->graphicClass->canLoad(data))
            return entry->graphicClass;
    return nullptr;
}

const GraphicClass *TFileFormatList::GraphicFromContent(const std::string &fileName) const {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
    return GraphicFromContent(std::span<const std::uint8_t>(bytes));
}

const GraphicClass *TFileFormatList::GraphicFromContent(std::istream &stream) const {
    const std::vector<std::uint8_t> bytes = ReadStreamBytes(stream, true);
    return GraphicFromContent(std::span<const std::uint8_t>(bytes));
}

std::string TFileFormatList::GetGraphicFilter(TFormatTypes formats, TFilterSortType sortType,
                                              TFilterOptions options,
                                              const GraphicClass *graphicClass) const {
    // An empty set would match no entry, so it is taken as no restriction.
    if (formats == 0)
        formats = kAllFormatTypes;
    const bool sortDescriptions =
        sortType == TFilterSortType::fstBoth || sortType == TFilterSortType::fstDescription;
    const bool sortExtensions =
        sortType == TFilterSortType::fstBoth || sortType == TFilterSortType::fstExtension;
    // Sorts and removes duplicates. std::unique only drops neighbours, so it needs the sort before
    // it, and both must fold case alike: "PNG" and "png" then end up side by side and one remains.
    auto sortList = [](std::vector<std::string> &list) {
        std::stable_sort(list.begin(), list.end(), LessIgnoringCase);
        list.erase(std::unique(list.begin(), list.end(),
                               [](const std::string &a, const std::string &b) {
                                   return SameExtension(a, b);
                               }),
                   list.end());
    };

    struct Item {
        std::string description, pattern;
    };
    std::vector<Item> items;
    std::vector<std::string> all;
    // Compact form gives one item per class, for example "*.jfif *.jpg *.jpe *.jpeg" in
    // registration order, or "*.jfif *.jpe *.jpeg *.jpg" when extensions are sorted. A class with
    // no matching extension gives no item.
    if (options & foCompact) {
        for (const auto &classEntry : classList_) {
            if (graphicClass && classEntry->graphicClass != graphicClass)
                continue;
            std::vector<std::string> extensions;
            for (const auto &e : extensionList_)
                if (e->classReference == classEntry.get() && (e->formatTypes & formats)) {
                    extensions.push_back(e->extension);
                    if (options & foIncludeAll)
                        all.push_back(e->extension);
                }
            if (sortExtensions)
                sortList(extensions);
            if (!extensions.empty())
                items.push_back({classEntry->description, JoinPatterns(extensions)});
        }
    } else {
        for (const auto &e : extensionList_) {
            if (graphicClass && e->classReference->graphicClass != graphicClass)
                continue;
            // One shared bit is enough: an entry with ftMultiImage | ftRaster (0x0C) matches a
            // request for ftRaster (0x08).
            if (!(e->formatTypes & formats))
                continue;
            items.push_back(
                {e->description.empty() ? e->classReference->description : e->description,
                 "*." + e->extension});
            if (options & foIncludeAll)
                all.push_back(e->extension);
        }
    }
    // The sort is stable, so items with equal descriptions stay in registration order. The item
    // for all extensions is added later and therefore stays first.
    if (sortDescriptions)
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            return LessIgnoringCase(a.description, b.description);
        });

    std::vector<std::string> parts;
    if ((options & foIncludeAll) && !all.empty()) {
        if (sortExtensions)
            sortList(all);
        parts.push_back(std::string(GraphicString(1)) + " (" + JoinPatterns(all) + ")");
    }
    for (const Item &item : items)
        parts.push_back(item.description + " (" + item.pattern + ")");
    // Parts are joined as "A (*.a);;B (*.b)"; with no matching extension the filter is empty.
    std::string filter;
    for (const std::string &part : parts)
        filter += (filter.empty() ? "" : ";;") + part;
    return filter;
}

} // namespace vistarel::readers
