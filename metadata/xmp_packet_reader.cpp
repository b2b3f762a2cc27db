/*
 * Turns the bytes of an XMP packet into schemas and properties. Load settles the encoding, has
 * pugixml parse a copy of the bytes and lets Builder fill a fresh packet, whose content moves to
 * the caller's packet once the walk has succeeded. Builder goes from the document to rdf:RDF, to
 * its descriptions and to their properties, which nest through ParseProperty, LoadFields and
 * LoadItems. These steps share one NamespaceResolver, and an element's scope must be open before
 * its name or attributes are resolved. Errors deep in the walk travel as InvalidPacket, which Load
 * turns into false.
 */
#include "metadata/xmp_packet_reader.h"

#include "metadata/xmp_packet.h"
#include "metadata/xmp_text.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

namespace {

// Thrown inside the reader when the packet cannot be read; never leaves it.
struct InvalidPacket {};

std::string_view RDFURI() {
    return GetXMPNamespaceURI(xsRDF);
}

struct QName {
    std::string_view prefix;
    std::string_view local;
};

// Splits at the first colon, so "a:b:c" gives the local part "b:c", which the NCName checks on
// property names reject. The parts are views into the text passed in.
QName SplitName(std::string_view name) {
    size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Matches "xmlns" and "xmlns:p" but not "xmlnsp", which is an ordinary attribute name. Loops over
// attributes must skip these before calling Attribute: the prefix "xmlns" can never be bound, so
// resolving it would throw.
bool IsNamespaceDeclaration(std::string_view attributeName) {
    return attributeName == "xmlns" || attributeName.substr(0, 6) == "xmlns:";
}

// The xmlns declarations in force: one frame per open element, plus the fixed "xml" prefix.
class NamespaceResolver {
public:
    // Remembers how many bindings were in force, then adds the element's own, so that Pop can cut
    // back to that mark. A throw in here leaves the frame on the stack, because the ScopedElement
    // under construction gets no destructor call. That does no harm, since the exception ends the
    // whole load.
    void Push(const pugi::xml_node &element) {
        marks_.push_back(bindings_.size());
        for (const pugi::xml_attribute &a : element.attributes()) {
            std::string_view name = a.name();
            if (!IsNamespaceDeclaration(name))
                continue;
            std::string_view uri = a.value();
            // "xmlns:dc" has 8 characters and gives the prefix "dc"; plain "xmlns" has 5 and gives
            // the empty prefix, the key of the default namespace.
            std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view();
            if (name.size() > 5) {
                // "xmlns:p" needs a URI; "xml" keeps its own and "xmlns" cannot be declared.
                if (uri.empty() || prefix == "xmlns" || !IsXMLNCName(prefix))
                    throw InvalidPacket();
                if ((prefix == "xml") != (uri == XMLNamespaceURI()))
                    throw InvalidPacket();
            }
            if (uri == XMLNSNamespaceURI())
                throw InvalidPacket();
            bindings_.push_back({prefix, uri});
        }
    }
    void Pop() {
        bindings_.resize(marks_.back());
        marks_.pop_back();
    }
    // The URI of a prefix; the empty prefix of an element takes the default namespace, that
    // of an attribute none. An undeclared prefix makes the packet invalid.
    std::string_view Resolve(std::string_view prefix, bool forElement) const {
        if (prefix == "xml")
            return XMLNamespaceURI();
        if (prefix.empty() && !forElement)
            return {};
        // Searched from the newest binding back, so an inner declaration hides an outer one with
        // the same prefix. xmlns="" is stored like the others, with an empty URI, and in this way
        // switches an outer default namespace off.
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->prefix == prefix)
                return it->uri;
        if (prefix.empty())
            return {};
        throw InvalidPacket();
    }

private:
    // Both are views into the pugixml document, which must therefore outlive the resolver.
    struct Binding {
        std::string_view prefix;
        std::string_view uri;
    };
    std::vector<Binding> bindings_;
    std::vector<size_t> marks_;
};

// Keeps an element's declarations in force for the lifetime of a local variable, so that an early
// return, a continue or an exception also takes them back. Copying is ruled out because a second
// destructor would pop a frame belonging to another element.
class ScopedElement {
public:
    ScopedElement(NamespaceResolver &resolver, const pugi::xml_node &element)
        : resolver_(resolver) {
        resolver_.Push(element);
    }
    ~ScopedElement() { resolver_.Pop(); }
    ScopedElement(const ScopedElement &) = delete;
    ScopedElement &operator=(const ScopedElement &) = delete;

private:
    NamespaceResolver &resolver_;
};

struct ResolvedName {
    std::string_view prefix;
    std::string_view local;
    std::string_view uri;
};

enum class TextEncoding { Bytes8, UTF16LE, UTF16BE, UTF32LE, UTF32BE };

// The encoding from a byte-order mark or, without one, from where the zero bytes of the
// first character stand. The mark is dropped.
TextEncoding DetectEncoding(std::span<const uint8_t> &bytes) {
    auto starts = [&](std::initializer_list<uint8_t> prefix) {
        return bytes.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    // The four-byte marks must be tried before the two-byte ones: FF FE 00 00 begins with FF FE
    // and would otherwise be taken for UTF-16LE.
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        bytes = bytes.subspan(4);
        return TextEncoding::UTF32BE;
    }
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        bytes = bytes.subspan(4);
        return TextEncoding::UTF32LE;
    }
    if (starts({0xFE, 0xFF})) {
        bytes = bytes.subspan(2);
        return TextEncoding::UTF16BE;
    }
    if (starts({0xFF, 0xFE})) {
        bytes = bytes.subspan(2);
        return TextEncoding::UTF16LE;
    }
    // A packet starts with an ASCII character, whose zero bytes give the width and order away.
    // "<?" is 3C 00 3F 00 in UTF-16LE and 00 3C 00 3F in UTF-16BE, while "<" alone is 3C 00 00 00
    // in UTF-32LE. Fewer than four bytes, or no such pattern, count as 8-bit text.
    if (bytes.size() >= 4) {
        const uint8_t *b = bytes.data();
        if (b[0] && !b[1] && !b[2] && !b[3])
            return TextEncoding::UTF32LE;
        if (!b[0] && !b[1] && !b[2] && b[3])
            return TextEncoding::UTF32BE;
        if (b[0] && !b[1] && b[2] && !b[3])
            return TextEncoding::UTF16LE;
        if (!b[0] && b[1] && !b[2] && b[3])
            return TextEncoding::UTF16BE;
    }
    return TextEncoding::Bytes8;
}

pugi::xml_encoding PugiEncoding(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::UTF16LE:
        return pugi::encoding_utf16_le;
    case TextEncoding::UTF16BE:
        return pugi::encoding_utf16_be;
    case TextEncoding::UTF32LE:
        return pugi::encoding_utf32_le;
    case TextEncoding::UTF32BE:
        return pugi::encoding_utf32_be;
    case TextEncoding::Bytes8:
        break;
    }
    // For 8-bit text pugixml makes its own choice, which also covers a UTF-8 byte-order mark that
    // DetectEncoding left in place.
    return pugi::encoding_auto;
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void *data, size_t size) override {
        text.append(static_cast<const char *>(data), size);
    }
};

// Processing instructions, comments and blank texts are kept so that the document's text is
// complete and a blank value stays blank;
// no DOCTYPE is read and no entity beyond XML's own five is expanded.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_pi | pugi::parse_comments | pugi::parse_ws_pcdata;

} // namespace

class TXMPPacketReader::Builder {
public:
    explicit Builder(TXMPPacket &target) : target_(target) {}

    ResolvedName Element(const pugi::xml_node &node) const {
        QName q = SplitName(node.name());
        return {q.prefix, q.local, resolver_.Resolve(q.prefix, true)};
    }
    ResolvedName Attribute(const pugi::xml_attribute &attribute) const {
        QName q = SplitName(attribute.name());
        return {q.prefix, q.local, resolver_.Resolve(q.prefix, false)};
    }
    bool IsRDF(const pugi::xml_node &node, std::string_view local) const {
        ResolvedName n = Element(node);
        return n.uri == RDFURI() && n.local == local;
    }

    // The rdf:RDF element: at the top level, or as a child of x:xmpmeta (x:xapmeta).
    bool LoadDocument(const pugi::xml_document &document) {
        // Other elements at the top level are passed over, but the first x:xmpmeta decides:
        // without an rdf:RDF among its direct children the load fails. Its scope stays open around
        // the children because the rdf prefix may be declared on it.
        for (const pugi::xml_node &top : document.children()) {
            if (top.type() != pugi::node_element)
                continue;
            ScopedElement scope(resolver_, top);
            std::string_view local = SplitName(top.name()).local;
            if (local == "RDF") {
                LoadRDF(top);
                return true;
            }
            if (local == "xmpmeta" || local == "xapmeta") {
                for (const pugi::xml_node &child : top.children()) {
                    if (child.type() != pugi::node_element)
                        continue;
                    ScopedElement inner(resolver_, child);
                    if (IsRDF(child, "RDF")) {
                        LoadRDF(child);
                        return true;
                    }
                }
                return false;
            }
        }
        return false;
    }

private:
    void LoadRDF(const pugi::xml_node &rdf) {
        // Several descriptions add up in the same target, and properties of one namespace meet in
        // one schema through SchemaFor. Elements other than rdf:Description are ignored rather
        // than treated as errors.
        for (const pugi::xml_node &description : rdf.children()) {
            if (description.type() != pugi::node_element)
                continue;
            ScopedElement scope(resolver_, description);
            ResolvedName name = Element(description);
            if (name.uri != RDFURI() || !EqualsIgnoringAsciiCase(name.local, "Description"))
                continue;
            LoadDescription(description);
        }
    }

    void LoadDescription(const pugi::xml_node &description) {
        // The first description with a non-empty value sets it for the whole packet. The qualified
        // rdf:about is preferred, and a bare "about" without a prefix is accepted when that is
        // missing or empty.
        if (target_.FAboutAttributeValue.empty()) {
            std::string_view about;
            for (const pugi::xml_attribute &a : description.attributes()) {
                if (IsNamespaceDeclaration(a.name()))
                    continue;
                ResolvedName n = Attribute(a);
                if (n.uri == RDFURI() && n.local == "about") {
                    about = a.value();
                    break;
                }
            }
            if (about.empty())
                about = description.attribute("about").value();
            target_.FAboutAttributeValue = about;
        }
        // The short form of RDF, where simple properties stand as attributes of the description.
        // They are stored before the child elements, which fixes their order in the schema.
        for (const pugi::xml_attribute &a : description.attributes()) {
            if (IsNamespaceDeclaration(a.name()))
                continue;
            ResolvedName n = Attribute(a);
            if (!CanHoldProperty(n.uri))
                continue;
            TXMPSchema &schema = SchemaFor(n);
            auto property = NewProperty(schema, nullptr, n);
            property->LoadValue(a.value());
            schema.FProperties.push_back(std::move(property));
        }
        for (const pugi::xml_node &child : description.children()) {
            if (child.type() != pugi::node_element)
                continue;
            ScopedElement scope(resolver_, child);
            ResolvedName n = Element(child);
            // Looser than the check for attributes: an element in RDF's own namespace is accepted
            // as a property here, and only those without a namespace or in XML's own are skipped.
            if (!CanHoldProperty(n.uri) && n.uri != RDFURI())
                continue;
            TXMPSchema &schema = SchemaFor(n);
            schema.FProperties.push_back(ParseProperty(schema, nullptr, child, 1));
        }
    }

    // Attributes and elements without a namespace, and those of XML itself, are no
    // properties; RDF's own attributes (rdf:about, rdf:parseType, ...) neither.
    static bool CanHoldProperty(std::string_view uri) {
        return !uri.empty() && uri != RDFURI() && uri != XMLNamespaceURI();
    }

    TXMPSchema &SchemaFor(const ResolvedName &n) {
        TXMPSchema &schema = target_.FindOrAddSchema(n.uri);
        // A schema takes the prefix of the first property put into it. Later properties with
        // another prefix for the same URI keep theirs through TakeNamespace, and the schema's
        // stays.
        if (schema.FProperties.empty()) {
            schema.FLoadingProperty = true;
            schema.FNamespaceInfo.SetPrefix(n.prefix);
            schema.FLoadingProperty = false;
        }
        return schema;
    }

    static std::unique_ptr<TXMPProperty> NewProperty(TXMPSchema &schema, TXMPProperty *parent,
                                                     const ResolvedName &n) {
        if (!IsXMLNCName(n.local))
            throw InvalidPacket();
        auto property = std::make_unique<TXMPProperty>(schema, parent);
        property->FName = n.local;
        TakeNamespace(*property, n);
        return property;
    }

    // A new property starts with the namespace of its parent or schema, so an equal one needs
    // nothing and goes on following it. A different one is assigned with the change handler taken
    // off, or NamespaceChanged would run and report a change during loading. The handler would
    // also have cleared FParentNamespace, so that is done by hand.
    static void TakeNamespace(TXMPProperty &property, const ResolvedName &n) {
        TXMPNamespaceInfo &ns = property.FNamespaceInfo;
        if (ns.URI() == n.uri && ns.Prefix() == n.prefix)
            return;
        auto handler = std::move(ns.OnChange);
        ns.OnChange = nullptr;
        ns.Assign(n.prefix, n.uri);
        ns.OnChange = std::move(handler);
        property.FParentNamespace = false;
    }

    // The caller must have the scope of node open, since its name and attributes are resolved at
    // once. The depth counts as TXMPProperty::Depth does, with 1 for a property directly in a
    // schema. The limit bounds the recursion on deeply nested input.
    std::unique_ptr<TXMPProperty> ParseProperty(TXMPSchema &schema, TXMPProperty *parent,
                                                const pugi::xml_node &node, int depth) {
        if (depth > kMaxXMPPropertyDepth)
            throw InvalidPacket();
        auto property = std::make_unique<TXMPProperty>(schema, parent);
        TXMPPropertyKind parentKind = parent ? parent->FKind : xpSimple;
        ResolvedName n = Element(node);
        // The place in the parent decides the name: an item of an Alt array is named by its
        // language, an item of a Bag or Seq has no name, and the rest take the element's own name
        // and namespace. Items keep the namespace inherited from the array, not that of rdf:li.
        if (parent && parentKind == xpAltArray) {
            property->FName = node.attribute("xml:lang").value();
        } else if (parent && (parentKind == xpBagArray || parentKind == xpSeqArray)) {
            // Items have no name.
        } else {
            if (!IsXMLNCName(n.local))
                throw InvalidPacket();
            property->FName = n.local;
            TakeNamespace(*property, n);
        }

        // The kind, and where the sub-properties come from.
        pugi::xml_node firstElement;
        for (const pugi::xml_node &child : node.children())
            if (child.type() == pugi::node_element) {
                firstElement = child;
                break;
            }
        bool parseTypeResource = false;
        bool hasFieldAttributes = false;
        std::string_view resource;
        for (const pugi::xml_attribute &a : node.attributes()) {
            if (IsNamespaceDeclaration(a.name()))
                continue;
            ResolvedName an = Attribute(a);
            if (an.uri == RDFURI() && an.local == "parseType")
                parseTypeResource = std::string_view(a.value()) == "Resource";
            else if (an.uri == RDFURI() && an.local == "resource")
                resource = a.value();
            else if (CanHoldProperty(an.uri))
                hasFieldAttributes = true;
        }

        // The first matching form wins: rdf:parseType="Resource", then a child element, then
        // attributes standing for fields, then rdf:resource, and plain text last. Blank texts are
        // kept by the parser, so the two attribute forms need a truly empty element; with a single
        // space inside, that space is the value.
        if (parseTypeResource) {
            property->FKind = xpStructure;
            LoadFields(*property, node, false, depth);
        } else if (firstElement) {
            // The first child element must be resolved with its own declarations, and this scope
            // also covers the LoadFields or LoadItems call on it. An element that is none of the
            // four containers leaves the property simple, without a value.
            ScopedElement scope(resolver_, firstElement);
            if (IsRDF(firstElement, "Alt"))
                property->FKind = xpAltArray;
            else if (IsRDF(firstElement, "Bag"))
                property->FKind = xpBagArray;
            else if (IsRDF(firstElement, "Seq"))
                property->FKind = xpSeqArray;
            else if (IsRDF(firstElement, "Description"))
                property->FKind = xpStructure;
            if (property->FKind == xpStructure)
                LoadFields(*property, firstElement, true, depth);
            else if (property->FKind != xpSimple)
                LoadItems(*property, firstElement, depth);
        } else if (hasFieldAttributes && !node.first_child()) {
            property->FKind = xpStructure;
            LoadFields(*property, node, true, depth);
        } else if (!resource.empty() && !node.first_child()) {
            property->FValue = resource;
        } else {
            // Text, CDATA sections and character data around comments make one value.
            for (const pugi::xml_node &child : node.children())
                if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                    property->FValue += child.value();
        }
        return property;
    }

    // The fields of a structure: the element's attributes (when asked) and child elements.
    void LoadFields(TXMPProperty &property, const pugi::xml_node &element, bool withAttributes,
                    int depth) {
        if (withAttributes) {
            for (const pugi::xml_attribute &a : element.attributes()) {
                if (IsNamespaceDeclaration(a.name()))
                    continue;
                ResolvedName n = Attribute(a);
                if (!CanHoldProperty(n.uri))
                    continue;
                // A field written as an attribute does not pass through ParseProperty, so the
                // depth limit is checked here as well. Child elements get the check from the
                // recursive call.
                if (depth + 1 > kMaxXMPPropertyDepth)
                    throw InvalidPacket();
                auto field = NewProperty(*property.FSchema, &property, n);
                field->LoadValue(a.value());
                property.FSubProperties.push_back(std::move(field));
            }
        }
        for (const pugi::xml_node &child : element.children()) {
            if (child.type() != pugi::node_element)
                continue;
            ScopedElement scope(resolver_, child);
            ResolvedName n = Element(child);
            // rdf:value holds the value of a property that carries qualifiers.
            if (!CanHoldProperty(n.uri) && !(n.uri == RDFURI() && n.local == "value"))
                continue;
            property.FSubProperties.push_back(
                ParseProperty(*property.FSchema, &property, child, depth + 1));
        }
    }

    void LoadItems(TXMPProperty &property, const pugi::xml_node &array, int depth) {
        for (const pugi::xml_node &child : array.children()) {
            if (child.type() != pugi::node_element)
                continue;
            ScopedElement scope(resolver_, child);
            if (!IsRDF(child, "li"))
                continue;
            // The language is the name of an item in an Alt array, so an rdf:li without xml:lang
            // could not be addressed and is left out. Bag and Seq items need no such attribute.
            if (property.FKind == xpAltArray && !child.attribute("xml:lang"))
                continue;
            property.FSubProperties.push_back(
                ParseProperty(*property.FSchema, &property, child, depth + 1));
        }
    }

    TXMPPacket &target_;
    NamespaceResolver resolver_;
};

namespace {

// Moves the caller's span past a byte-order mark and returns the rest as a copy, so the input
// itself is not altered. Zero bytes are replaced in 8-bit text only, because in UTF-16 and UTF-32
// they are part of the characters.
std::vector<uint8_t> DocumentBytes(std::span<const uint8_t> &bytes, TextEncoding &encoding) {
    encoding = DetectEncoding(bytes);
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    if (encoding == TextEncoding::Bytes8) {
        // Writers pad or end 8-bit packets with zero bytes, which XML does not allow.
        for (uint8_t &b : copy)
            if (b == 0)
                b = ' ';
    }
    return copy;
}

} // namespace

bool ParseXMPDocument(pugi::xml_document &document, std::span<const uint8_t> bytes) {
    TextEncoding encoding;
    const std::vector<uint8_t> copy = DocumentBytes(bytes, encoding);
    // load_buffer makes its own copy of the data, so the document stays usable after the local
    // buffer is gone.
    return bool(
        document.load_buffer(copy.data(), copy.size(), kParseOptions, PugiEncoding(encoding)));
}

bool TXMPPacketReader::Load(TXMPPacket &packet, std::span<const uint8_t> bytes) {
    // DocumentBytes shortens the other span when there is a byte-order mark. This one still covers
    // the full input, which FSourceBytes receives at the end.
    const std::span<const uint8_t> source = bytes;
    TextEncoding encoding;
    const std::vector<uint8_t> copy = DocumentBytes(bytes, encoding);
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer(copy.data(), copy.size(), kParseOptions, PugiEncoding(encoding));
    if (!parsed)
        return false;

    // Everything is built in a separate packet, so that a failure at any depth leaves the caller's
    // packet as it was.
    TXMPPacket loaded;
    loaded.FLoading = true;
    try {
        Builder builder(loaded);
        if (!builder.LoadDocument(document))
            return false;
    } catch (const InvalidPacket &) {
        return false;
    }

    // The text kept for writing back is UTF-8. An 8-bit packet that starts with the wrapper is
    // taken over with its zero bytes turned to blanks, while UTF-16 and UTF-32 input is written
    // out again by pugixml.
    std::string raw;
    static constexpr std::string_view kWrapper = "<?xpacket ";
    const std::string_view text(reinterpret_cast<const char *>(copy.data()), copy.size());
    if (encoding == TextEncoding::Bytes8 && copy.size() > kWrapper.size() &&
        std::memcmp(copy.data(), kWrapper.data(), kWrapper.size()) == 0) {
        raw.assign(copy.begin(), copy.end());
    } else if (encoding == TextEncoding::Bytes8 && IsWellFormedXMLText(text)) {
        // A packet without its wrapper (Photoshop's tag 700, an XML declaration first) goes
        // back as it came.
        raw.assign(text);
    } else {
        StringWriter writer;
        document.save(writer, "", pugi::format_raw | pugi::format_no_declaration,
                      pugi::encoding_utf8);
        // What pugixml lets through (control characters, broken UTF-8) is not written back
        // as it stands: the packet is then serialised from the model.
        if (IsWellFormedXMLText(writer.text))
            raw = std::move(writer.text);
    }

    packet.ClearContent();
    packet.FSchemas = std::move(loaded.FSchemas);
    // The schemas were created for the local packet, which is destroyed on return, so each must be
    // pointed at its new owner.
    for (auto &schema : packet.FSchemas)
        schema->FOwner = &packet;
    packet.FAboutAttributeValue = std::move(loaded.FAboutAttributeValue);
    packet.FRawXMLCache = std::move(raw);
    packet.FSourceBytes.assign(source.begin(), source.end());
    return true;
}

} // namespace orvex
