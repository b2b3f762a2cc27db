/*
 * Writes the XMP model as the text of a packet, with one rdf:Description per schema and its
 * properties nested inside. SerializeXMPPacket sets up the frame and hands each schema to Writer,
 * where Properties and Property call each other down the tree and append to one string. Namespaces
 * are declared where they begin: on the description for the schema, then on each property that
 * does not follow its parent. Names or namespaces that XML could not carry are left out together
 * with what lies below them.
 */
#include "metadata/xmp_packet_writer.h"

#include "metadata/xmp_packet.h"
#include "metadata/xmp_text.h"

#include <fmt/format.h>

namespace orvex {

namespace {

bool StartsWithXmlIgnoringCase(std::string_view text) {
    return text.size() >= 3 && EqualsIgnoringAsciiCase(text.substr(0, 3), "xml");
}

// Prefixes beginning with "xml" in any case are reserved by XML. Binding "rdf" to another URI
// would change the meaning of the rdf:li and container elements written inside that element.
bool UsablePrefix(std::string_view prefix, std::string_view uri) {
    if (!IsXMLNCName(prefix) || StartsWithXmlIgnoringCase(prefix))
        return false;
    // "rdf" stays bound to RDF for the rdf:li and container elements inside.
    return prefix != "rdf" || uri == GetXMPNamespaceURI(xsRDF);
}

// A namespace that an element can be in: XML's own namespaces cannot be declared.
bool Declarable(const TXMPNamespaceInfo &ns) {
    const std::string &uri = ns.URI();
    return !uri.empty() && uri != XMLNSNamespaceURI() && uri != XMLNamespaceURI();
}

// The prefix written for a namespace: its own when XML allows it there, else the known
// prefix of its URI, else a made-up one (a default namespace read from a packet has none).
std::string WrittenPrefix(const TXMPNamespaceInfo &ns) {
    const std::string &uri = ns.URI();
    if (UsablePrefix(ns.Prefix(), uri))
        return ns.Prefix();
    const std::string &known = GetXMPNamespacePreferredPrefix(FindXMPNamespace(uri));
    if (UsablePrefix(known, uri))
        return known;
    // The same "ns" may stand for different URIs in one packet. That works because each element
    // that leaves its parent's namespace declares its own, and the nearest declaration counts.
    return "ns";
}

std::string Declaration(const TXMPNamespaceInfo &ns) {
    std::string text = " xmlns:" + WrittenPrefix(ns) + "=\"";
    AppendXMLEscaped(text, ns.URI(), true);
    text += '"';
    return text;
}

class Writer {
public:
    std::string out;

    void Properties(const TXMPProperty *parent, const TXMPSchema &schema, int level) {
        int count = parent ? parent->SubPropertyCount() : schema.PropertyCount();
        for (int i = 0; i < count; ++i)
            Property(parent ? parent->GetSubProperty(i) : schema.GetProperty(i), level);
    }

    void Property(const TXMPProperty &p, int level) {
        // Top-level properties start at level 3 and each nesting step adds 2, so depth 2 is at
        // level 5 and the deepest allowed property at 1 + 2 * kMaxXMPPropertyDepth, just below
        // this bound.
        if (level > 3 + 2 * kMaxXMPPropertyDepth)
            return; // the model never nests this deep
        bool item = p.IsItem();
        // An rdf:li does not use the property's namespace in its name, so an item that merely
        // inherits an undeclarable one can still be written.
        if (!Declarable(p.NamespaceInfo()) && !(item && p.ParentNamespace()))
            return;
        std::string name;
        std::string declaration;
        if (item) {
            name = "rdf:li";
            if (p.ParentProperty()->Kind() == xpAltArray) {
                declaration = " xml:lang=\"";
                AppendXMLEscaped(declaration, p.Name(), true);
                declaration += '"';
            }
            // Fields below an item that has a namespace of its own need it declared.
            if (!p.ParentNamespace() && Declarable(p.NamespaceInfo()))
                declaration += Declaration(p.NamespaceInfo());
        } else {
            if (!IsXMLNCName(p.Name()))
                return;
            name = WrittenPrefix(p.NamespaceInfo()) + ":" + p.Name();
            if (!p.ParentNamespace())
                declaration = Declaration(p.NamespaceInfo());
        }
        Indent(level);
        out += '<';
        out += name;
        out += declaration;
        out += '>';
        if (p.Kind() == xpSimple) {
            // The value stands directly between the tags. The reader keeps blanks as text, so an
            // indent or line break here would become part of the value.
            AppendXMLEscaped(out, p.ReadValue(), false);
        } else {
            out += '\n';
            const char *container = p.Kind() == xpStructure  ? "rdf:Description"
                                    : p.Kind() == xpAltArray ? "rdf:Alt"
                                    : p.Kind() == xpBagArray ? "rdf:Bag"
                                                             : "rdf:Seq";
            Indent(level + 1);
            out += fmt::format("<{}>\n", container);
            Properties(&p, p.Schema(), level + 2);
            Indent(level + 1);
            out += fmt::format("</{}>\n", container);
            Indent(level);
        }
        out += "</";
        out += name;
        out += ">\n";
    }

private:
    void Indent(int level) { out.append(size_t(level), '\t'); }
};

} // namespace

// The text relies on the packet around it: the rdf prefix is not declared here, nor is the
// namespace of a property that follows its parent or schema.
std::string SerializeXMPProperty(const TXMPProperty &property) {
    Writer w;
    w.Property(property, 0);
    return w.out;
}

std::string SerializeXMPPacket(const TXMPPacket &packet) {
    Writer w;
    w.out += "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    w.out += fmt::format("<x:xmpmeta xmlns:x=\"{}\" OrvexExifVersion=\"1.5.3\">\n",
                         XMPMetaNamespaceURI());
    w.out += fmt::format("\t<rdf:RDF xmlns:rdf=\"{}\">\n", GetXMPNamespaceURI(xsRDF));
    std::string about;
    AppendXMLEscaped(about, packet.AboutAttributeValue(), true);
    // The same rdf:about goes on each description, marking them as statements about one resource.
    // A schema without properties still gets its empty description.
    for (int i = 0; i < packet.SchemaCount(); ++i) {
        const TXMPSchema &schema = packet.Schemas(i);
        if (!Declarable(schema.NamespaceInfo()))
            continue;
        w.out += "\t\t<rdf:Description rdf:about=\"" + about + "\"" +
                 Declaration(schema.NamespaceInfo()) + ">\n";
        w.Properties(nullptr, schema, 3);
        w.out += "\t\t</rdf:Description>\n";
    }
    w.out += "\t</rdf:RDF>\n";
    w.out += "</x:xmpmeta>\n";
    w.out += "<?xpacket end=\"w\"?> ";
    return w.out;
}

} // namespace orvex
