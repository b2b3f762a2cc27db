/*
 * Edits an XMP packet inside its own pugixml document, so whatever did not change is carried over
 * from the source bytes. EditXMPPacket parses the bytes twice, into a document and into a packet
 * model, diffs that model against the edited packet, and patches only the differing keys in the
 * document. Keys of URI, name and rank link the two views, so the document walk and the model walk
 * must count ranks alike. Every failure yields nullopt, and a patched text is returned only after
 * it has been read back and compared with the edited packet. XMPDocumentFacts uses the same walk
 * to reduce a document to comparable strings.
 */
#include "metadata/xmp_packet_editor.h"

#include "metadata/xmp_namespaces.h"
#include "metadata/xmp_packet.h"
#include "metadata/xmp_packet_reader.h"
#include "metadata/xmp_packet_writer.h"
#include "metadata/xmp_text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace orvex {

namespace {

std::string_view RDFURI() {
    return GetXMPNamespaceURI(xsRDF);
}

// "dc:title" gives {"dc", "title"} and "title" gives {"", "title"}. Both parts are views into the
// argument, so they last only as long as the text behind it.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// The colon belongs to the test: "xmlns:dc" is a declaration, while a name such as "xmlnsfoo" is
// an ordinary attribute.
bool IsDeclaration(std::string_view name) {
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

// The URI bound to a prefix where the node stands; for an attribute, no prefix means none.
std::string NamespaceOf(pugi::xml_node node, std::string_view prefix, bool forElement) {
    // The xml prefix is bound by the XML standard and needs no declaration, so the search below
    // could miss it.
    if (prefix == "xml")
        return std::string(XMLNamespaceURI());
    // A default namespace applies to elements only, so an attribute without a prefix must not pick
    // up an enclosing xmlns.
    if (prefix.empty() && !forElement)
        return {};
    const std::string wanted = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // Walking from the node outwards lets the nearest declaration win when an ancestor binds the
    // same prefix to another URI.
    for (; node; node = node.parent())
        if (pugi::xml_attribute a = node.attribute(wanted.c_str()))
            return a.value();
    // An undeclared prefix ends here as an empty URI, which CanHoldProperty refuses.
    return {};
}

// As the reader takes them: attributes and elements of no namespace, or of XML's own, hold
// no property; RDF's attributes neither.
bool CanHoldProperty(std::string_view uri) {
    return !uri.empty() && uri != RDFURI() && uri != XMLNamespaceURI();
}

// Accepts a bare RDF element at the top or one directly inside the first xmpmeta or xapmeta. The
// wrapper is handed back through meta, which stays null for a bare RDF. A wrapper without an RDF
// child ends the search with a null node; later siblings are not tried.
pugi::xml_node FindRDF(const pugi::xml_document &document, pugi::xml_node &meta) {
    for (pugi::xml_node top : document.children()) {
        if (top.type() != pugi::node_element)
            continue;
        const std::string_view local = SplitName(top.name()).second;
        if (local == "RDF")
            return top;
        if (local == "xmpmeta" || local == "xapmeta") {
            meta = top;
            for (pugi::xml_node child : top.children())
                if (child.type() == pugi::node_element && SplitName(child.name()).second == "RDF" &&
                    NamespaceOf(child, SplitName(child.name()).first, true) == RDFURI())
                    return child;
            return {};
        }
    }
    return {};
}

// Returns node handles in document order; the nodes themselves belong to the document, which must
// outlive them.
std::vector<pugi::xml_node> Descriptions(pugi::xml_node rdf) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : rdf.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto [prefix, local] = SplitName(child.name());
        if (NamespaceOf(child, prefix, true) == RDFURI() &&
            EqualsIgnoringAsciiCase(local, "Description"))
            found.push_back(child);
    }
    return found;
}

// A top-level property in the document, in the order the reader meets them.
struct PropertyNode {
    TXMPPropertyKey Key;
    pugi::xml_node Description;
    // One of Attribute and Element is set and the other is null; callers test Attribute to tell
    // the two forms apart.
    pugi::xml_attribute Attribute;
    pugi::xml_node Element;
};

std::vector<PropertyNode> PropertyNodes(pugi::xml_node rdf) {
    std::vector<PropertyNode> nodes;
    // Counts per URI and name across all descriptions, not per description: a dc:subject in the
    // first and another in the second get ranks 0 and 1.
    std::map<std::pair<std::string, std::string>, int> seen;
    const auto add = [&](PropertyNode node, std::string uri, std::string_view local) {
        // The post-increment makes the first occurrence rank 0 and leaves the count ready for the
        // next one.
        node.Key = {uri, std::string(local), seen[{uri, std::string(local)}]++};
        nodes.push_back(std::move(node));
    };
    for (pugi::xml_node description : Descriptions(rdf)) {
        // Within a description the attributes are ranked before the child elements, so a name
        // present in both forms has its attribute first.
        for (pugi::xml_attribute a : description.attributes()) {
            if (IsDeclaration(a.name()))
                continue;
            const auto [prefix, local] = SplitName(a.name());
            const std::string uri = NamespaceOf(description, prefix, false);
            if (CanHoldProperty(uri))
                add({{}, description, a, {}}, uri, local);
        }
        for (pugi::xml_node child : description.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const auto [prefix, local] = SplitName(child.name());
            const std::string uri = NamespaceOf(child, prefix, true);
            // Elements in the RDF namespace are listed although RDF attributes are not.
            if (CanHoldProperty(uri) || uri == RDFURI())
                add({{}, description, {}, child}, uri, local);
        }
    }
    return nodes;
}

// The top-level properties of a packet, keyed, as the packet writes them.
std::map<TXMPPropertyKey, std::string> ModelProperties(const TXMPPacket &packet) {
    // Iterating the packet parses a pending block first. The serialised text serves as the value
    // to compare, so a difference anywhere inside a nested property marks its whole top-level
    // property as different.
    std::map<TXMPPropertyKey, std::string> properties;
    for (const TXMPSchema &schema : packet) {
        std::map<std::string, int> seen;
        for (const TXMPProperty &property : schema) {
            const TXMPPropertyKey key{schema.URI(), property.Name(), seen[property.Name()]++};
            properties[key] = SerializeXMPProperty(property);
        }
    }
    return properties;
}

// The pointer belongs to the packet and is null when the edited packet no longer has that
// property, which the caller takes as a removal.
const TXMPProperty *ModelProperty(const TXMPPacket &packet, const TXMPPropertyKey &key) {
    const TXMPSchema *schema = packet.FindSchema(std::string_view(key.URI));
    if (!schema)
        return nullptr;
    int rank = 0;
    // The rank advances only on a matching name, because && skips the increment otherwise. For
    // Occurrence 1 the first match compares 0 and fails, and the second compares 1 and is
    // returned.
    for (const TXMPProperty &property : *schema)
        if (property.Name() == key.Name && rank++ == key.Occurrence)
            return &property;
    return nullptr;
}

// pugixml may deliver its output in several chunks, hence the append.
struct TextWriter : pugi::xml_writer {
    std::string text;
    void write(const void *data, size_t size) override {
        text.append(static_cast<const char *>(data), size);
    }
};

// The property written as an element of its own, declaring the namespaces it uses.
pugi::xml_node InsertElement(pugi::xml_node parent, pugi::xml_node after,
                             const TXMPProperty &property) {
    // Returns a null node when the property does not serialise to an element or the fragment does
    // not parse; the caller then gives up the whole edit.
    const std::string text = SerializeXMPProperty(property);
    if (text.size() < 3 || text[0] != '<')
        return {};
    // The element name runs from after "<" to the first space or ">": for "<dc:title>" end is 9
    // and the name is "dc:title".
    const size_t end = text.find_first_of(" >", 1);
    const std::string name = text.substr(1, end - 1);
    const std::string prefix(SplitName(name).first);
    const std::string uri = property.NamespaceInfo().URI();
    std::string wrapper = "<w xmlns:rdf=\"";
    AppendXMLEscaped(wrapper, RDFURI(), true);
    wrapper += "\"";
    // rdf is already declared on the wrapper and xml needs no declaration; writing rdf again would
    // give the wrapper the same attribute twice.
    if (!prefix.empty() && prefix != "rdf" && prefix != "xml") {
        wrapper += " xmlns:" + prefix + "=\"";
        AppendXMLEscaped(wrapper, uri, true);
        wrapper += "\"";
    }
    wrapper += ">" + text + "</w>";
    pugi::xml_document fragment;
    // parse_ws_pcdata keeps text nodes made only of blanks, which pugixml drops by default; a
    // value of a single space would otherwise be inserted as empty.
    if (!fragment.load_string(wrapper.c_str(), pugi::parse_default | pugi::parse_ws_pcdata))
        return {};
    const pugi::xml_node proto = fragment.first_child().first_child();
    // The copy is deep and owned by the target document, so it survives the fragment, which is
    // destroyed on return. With no node to follow, it becomes the last child of the parent.
    pugi::xml_node inserted =
        after ? parent.insert_copy_after(proto, after) : parent.append_copy(proto);
    if (!inserted)
        return {};
    // The declarations the wrapper gave, on the element itself where it lacks them.
    for (pugi::xml_attribute a : fragment.first_child().attributes())
        if (!inserted.attribute(a.name()) &&
            (std::string_view(a.name()) != "xmlns:rdf" || text.find("rdf:") != std::string::npos))
            inserted.append_attribute(a.name()) = a.value();
    return inserted;
}

std::string Canonical(pugi::xml_node element);

// Takes only the element's direct text and treats CDATA like plain text. Comments are passed over,
// so "a", a comment and "b" read as "ab".
std::string CanonicalText(pugi::xml_node element) {
    std::string text;
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

std::string Canonical(pugi::xml_node element) {
    std::vector<std::string> attributes;
    // Prefixes are resolved to URIs and declarations skipped, so two documents that differ only in
    // their choice of prefix give the same string.
    for (pugi::xml_attribute a : element.attributes()) {
        if (IsDeclaration(a.name()))
            continue;
        const auto [prefix, local] = SplitName(a.name());
        attributes.push_back(NamespaceOf(element, prefix, false) + "|" + std::string(local) + "=" +
                             a.value());
    }
    bool elements = false;
    for (pugi::xml_node child : element.children())
        elements = elements || child.type() == pugi::node_element;
    // A simple value reads the same as an attribute or as an element.
    if (attributes.empty() && !elements)
        return "=" + CanonicalText(element);
    // Attribute order carries no meaning in XML, so sorting keeps a reordering from looking like a
    // change.
    std::sort(attributes.begin(), attributes.end());
    const auto [prefix, local] = SplitName(element.name());
    std::string out = "<" + NamespaceOf(element, prefix, true) + "|" + std::string(local);
    for (const auto &a : attributes)
        out += " " + a;
    out += ">";
    if (!elements) {
        out += CanonicalText(element);
    } else {
        // Blank text between child elements is layout and is left out, while other text is kept in
        // its place. The branch above, for an element without children, keeps its blanks because
        // there they are part of the value.
        for (pugi::xml_node child : element.children()) {
            if (child.type() == pugi::node_element)
                out += Canonical(child);
            else if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
                     std::string_view(child.value()).find_first_not_of(" \t\r\n") !=
                         std::string_view::npos)
                out += child.value();
        }
    }
    return out + "</>";
}

// The packet keeps the size and the trailing blanks the source had when it can: the room
// writers leave for in-place edits goes before the closing processing instruction, and what
// follows the packet in a file keeps its offset.
void PadLike(std::string &text, std::span<const uint8_t> source) {
    const std::string_view original(reinterpret_cast<const char *>(source.data()), source.size());
    // Everything after the last ">" counts as the tail. It is appended before the sizes are
    // compared, so it is part of the total: with a 1000-byte source, 900 bytes of new text and a
    // 3-byte tail, 97 blanks are inserted below.
    const size_t last = original.find_last_of('>');
    if (last != std::string_view::npos) {
        std::string tail(original.substr(last + 1));
        std::replace(tail.begin(), tail.end(), '\0', ' ');
        text += tail;
    }
    const size_t end = text.rfind("<?xpacket end");
    // A text that has grown to or past the source size is left as it is; nothing is cut to make it
    // fit.
    if (end == std::string::npos || text.size() >= original.size())
        return;
    text.insert(end, original.size() - text.size(), ' ');
}

} // namespace

// The first pass finds removed and altered keys, the second the added ones. Since keys hold a
// rank, deleting the first of two equally named properties reports both: with values A and B
// reduced to B, rank 0 now reads B and rank 1 is gone.
std::set<TXMPPropertyKey> ChangedXMPProperties(const TXMPPacket &was, const TXMPPacket &now) {
    const auto before = ModelProperties(was), after = ModelProperties(now);
    std::set<TXMPPropertyKey> changed;
    for (const auto &[key, text] : before) {
        auto it = after.find(key);
        if (it == after.end() || it->second != text)
            changed.insert(key);
    }
    for (const auto &[key, text] : after)
        if (!before.count(key))
            changed.insert(key);
    return changed;
}

std::optional<std::string> EditXMPPacket(std::span<const uint8_t> source,
                                         const TXMPPacket &edited) {
    // The document is what gets patched, and the model read from the same bytes is what the edited
    // packet is compared with. A different about value is refused at once, because only properties
    // are patched below.
    pugi::xml_document document;
    TXMPPacket was;
    if (!ParseXMPDocument(document, source) || !TXMPPacketReader::Load(was, source) ||
        was.AboutAttributeValue() != edited.AboutAttributeValue())
        return std::nullopt;
    const std::set<TXMPPropertyKey> changed = ChangedXMPProperties(was, edited);
    static constexpr std::string_view kWrapper = "<?xpacket ";
    // The size test comes first so that std::equal cannot read past the end of a short source.
    if (changed.empty() && source.size() > kWrapper.size() &&
        std::equal(kWrapper.begin(), kWrapper.end(), source.begin())) {
        // Nothing to change: the bytes as the reader keeps them (zero bytes as blanks).
        std::string same(source.begin(), source.end());
        std::replace(same.begin(), same.end(), '\0', ' ');
        // If the bytes fail this test, control falls through to the general path, which then saves
        // the document again with no property touched.
        if (IsWellFormedXMLText(same))
            return same;
    }
    pugi::xml_node meta;
    pugi::xml_node rdf = FindRDF(document, meta);
    if (!rdf)
        return std::nullopt;
    // Collected once, before any change. The handles stay usable because each key names at most
    // one node and the loop removes only the node of the key in hand.
    std::vector<PropertyNode> nodes = PropertyNodes(rdf);
    std::vector<pugi::xml_node> descriptions = Descriptions(rdf);
    for (const TXMPPropertyKey &key : changed) {
        const auto node = std::find_if(nodes.begin(), nodes.end(),
                                       [&](const PropertyNode &n) { return n.Key == key; });
        const TXMPProperty *now = ModelProperty(edited, key);
        // An attribute whose new value is still simple is overwritten in place, keeping its
        // position and prefix; pugixml escapes the value when saving. An attribute that became an
        // array or structure goes on to be replaced by an element.
        if (node != nodes.end() && node->Attribute && now && now->Kind() == xpSimple) {
            node->Attribute.set_value(now->ReadValue().c_str());
            continue;
        }
        if (now) {
            // Where it stood, or in the first description holding its schema.
            pugi::xml_node parent, after;
            if (node != nodes.end()) {
                parent = node->Description;
                // For a property held as an attribute this is null, so its replacement is appended
                // at the end of the same description.
                after = node->Element;
            } else {
                for (const PropertyNode &n : nodes)
                    if (n.Key.URI == key.URI) {
                        parent = n.Description;
                        break;
                    }
                // A schema new to the packet goes into the first description.
                if (!parent && !descriptions.empty())
                    parent = descriptions.front();
            }
            if (!parent) {
                // The new description borrows the prefix of the RDF element, so that it resolves
                // to the same namespace: "rdf:RDF" leads to "rdf:Description" and "rdf:about".
                const std::string prefix(SplitName(rdf.name()).first);
                const std::string name = (prefix.empty() ? "" : prefix + ":") + "Description";
                parent = rdf.append_child(name.c_str());
                parent.append_attribute((prefix.empty() ? "about" : prefix + ":about").c_str()) =
                    edited.AboutAttributeValue().c_str();
                // Recorded so that the next added property uses this description instead of
                // creating another.
                descriptions.push_back(parent);
            }
            if (!InsertElement(parent, after, *now))
                return std::nullopt;
        }
        // The old node goes only after the insertion, which needed it as its position. This step
        // also does the whole work for a property the edited packet no longer has.
        if (node != nodes.end()) {
            if (node->Attribute)
                node->Description.remove_attribute(node->Attribute);
            else
                node->Description.remove_child(node->Element);
        }
    }
    TextWriter writer;
    // format_raw adds no indentation or line breaks of its own, and format_no_declaration stops
    // pugixml from adding an XML declaration. The output is UTF-8 whatever encoding the source
    // had.
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // Padding comes before the checks below, so the tail copied from the source is checked too.
    PadLike(writer.text, source);
    // What pugixml lets through (control characters, broken UTF-8), or what trails the packet
    // in the source, is not written back: the packet is then written from the model.
    if (!IsWellFormedXMLText(writer.text))
        return std::nullopt;
    // Only a packet that reads back as the edited one is written.
    TXMPPacket check;
    const auto bytes =
        std::span(reinterpret_cast<const uint8_t *>(writer.text.data()), writer.text.size());
    // Catches edits that parse but land in another order, for example repeated names whose ranks
    // no longer match those of the edited packet.
    if (!TXMPPacketReader::Load(check, bytes) || !ChangedXMPProperties(check, edited).empty())
        return std::nullopt;
    // The text is a member of writer, so without std::move the return would copy it.
    return std::move(writer.text);
}

// Works on the document rather than the packet model, so it also records attributes that hold no
// property. Bytes that do not parse, or hold no RDF element, give nullopt rather than an empty
// map.
std::optional<std::map<TXMPPropertyKey, std::string>>
XMPDocumentFacts(std::span<const uint8_t> packet) {
    pugi::xml_document document;
    if (!ParseXMPDocument(document, packet))
        return std::nullopt;
    pugi::xml_node meta;
    const pugi::xml_node rdf = FindRDF(document, meta);
    if (!rdf)
        return std::nullopt;
    std::map<TXMPPropertyKey, std::string> facts;
    // For a bare RDF element meta is null and the loop has nothing to visit. Names are stored as
    // written, prefix included.
    for (pugi::xml_attribute a : meta.attributes())
        if (!IsDeclaration(a.name()))
            facts[{"x:xmpmeta", a.name(), 0}] = a.value();
    int index = 0;
    for (pugi::xml_node description : Descriptions(rdf)) {
        for (pugi::xml_attribute a : description.attributes()) {
            const auto [prefix, local] = SplitName(a.name());
            if (!IsDeclaration(a.name()) &&
                !CanHoldProperty(NamespaceOf(description, prefix, false)))
                facts[{"rdf:Description", a.name(), index}] = a.value();
        }
        // Advances for every description, even one that adds no fact, so the index stays the
        // description's position.
        ++index;
    }
    // The leading "=" matches what Canonical returns for a plain element, so a value of image/jpeg
    // gives "=image/jpeg" in either form and moving it from attribute to element is no difference.
    for (const PropertyNode &node : PropertyNodes(rdf))
        facts[node.Key] =
            node.Attribute ? "=" + std::string(node.Attribute.value()) : Canonical(node.Element);
    return facts;
}

} // namespace orvex
