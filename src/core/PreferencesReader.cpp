#include "core/PreferencesReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace {

#if LIBXML_VERSION >= 21200
void ignoreStructuredError(void*, const xmlError*) {}
#else
void ignoreStructuredError(void*, xmlErrorPtr) {}
#endif
void ignoreGenericError(void*, const char*, ...) {}

// libxml2 reports through process-wide handlers that print to standard error; a damaged preferences
// file is an expected case here, so nothing is printed while it is parsed. The parser keeps its last
// error all the same, for the reason the user is told.
class QuietXmlErrors {
public:
    QuietXmlErrors()
        : m_structured(xmlStructuredError)
        , m_structuredContext(xmlStructuredErrorContext)
        , m_generic(xmlGenericError)
        , m_genericContext(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, &ignoreStructuredError);
        xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
    }
    ~QuietXmlErrors() {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
    }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

// The parser refuses a document nested deeper than xmlParserMaxDepth (256) unless XML_PARSE_HUGE is
// given, which would also turn off its guard against entity expansion. Its element stacks live on the
// heap, and a document of n bytes nests at most n / 3 deep, so for one parse the limit is raised to the
// document's size. Only the main thread reads preferences.
class DepthAllowed {
public:
    explicit DepthAllowed(qsizetype documentSize)
        : m_saved(xmlParserMaxDepth) {
        const auto size = static_cast<unsigned long long>(documentSize);
        xmlParserMaxDepth = std::max<unsigned>(
            m_saved, static_cast<unsigned>(std::min<unsigned long long>(size, std::numeric_limits<unsigned>::max())));
    }
    ~DepthAllowed() { xmlParserMaxDepth = m_saved; }
    DepthAllowed(const DepthAllowed&) = delete;
    DepthAllowed& operator=(const DepthAllowed&) = delete;

private:
    unsigned m_saved;
};

bool sameName(const xmlChar* name, const char* expected) {
    return name && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(expected)) == 0;
}

bool isBlank(const QByteArray& text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

QString fromXml(const QByteArray& text) {
    return QString::fromUtf8(text);
}

// An attribute's value as the parser hands it over when entities are not substituted: a literal "&"
// comes as "&#38;", and an entity reference as "&name;", which holds no text the document spells out.
QByteArray attributeText(const xmlChar* begin, const xmlChar* end) {
    QByteArray text;
    text.reserve(end - begin);
    for (const xmlChar* p = begin; p < end;) {
        if (*p != '&') {
            text += static_cast<char>(*p++);
            continue;
        }
        const xmlChar* semicolon = std::find(p, end, static_cast<xmlChar>(';'));
        if (semicolon - p == 4 && std::memcmp(p, "&#38", 4) == 0)
            text += '&';
        p = semicolon == end ? end : semicolon + 1;
    }
    return text;
}

// The parse: a stack of the open elements, kept in full to the depth the rules read (the root, its
// children, the entries of the two lists and their children); deeper elements only count.
class Reader {
public:
    Reader(xmlParserCtxtPtr context, QList<PreferencesReader::Entry>& entries)
        : m_context(context)
        , m_entries(entries) {}

    // Events of the entity content the parser checks on an entity's first use arrive with a context of
    // their own: they are not part of the document's text.
    static Reader* of(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto* reader = parser ? static_cast<Reader*>(parser->_private) : nullptr;
        return reader && reader->m_context == parser ? reader : nullptr;
    }

    void startElement(const xmlChar* localName, const xmlChar* prefix, int attributeCount, const xmlChar** attributes);
    void endElement();
    void text(const char* bytes, int length);
    /// Any other child of the open element: an element, a comment, a processing instruction or an entity
    /// reference; cdata holds a CDATA section's text.
    void otherChild(const QByteArray* cdata = nullptr);

    /// The root element's name as written; empty before it has been seen.
    const QByteArray& rootName() const { return m_rootName; }
    bool rootIsOurs() const { return m_rootIsOurs; }

private:
    enum class Role { Root, Option, Distributions, Files, Entry, EntryChild, Other };
    // The first child of an option or of an entry's child: its text is the value. Whitespace-only text
    // before another child is not a child; as the whole content it is the value.
    enum class First { None, InText, Decided };
    struct Frame {
        Role role = Role::Other;
        QByteArray name;
        QByteArray message;
        First first = First::None;
        bool firstIsText = false;
        QByteArray text;
        // An entry: how many child elements it has, and what its first two said.
        int childElements = 0;
        bool slotNamed[2] = {false, false};
        QByteArray slotText[2];
    };

    static bool tracksFirstChild(const Frame& frame) {
        return frame.role == Role::Option || frame.role == Role::EntryChild;
    }
    static void decideFirst(Frame& frame, const QByteArray* cdata);

    xmlParserCtxtPtr m_context;
    QList<PreferencesReader::Entry>& m_entries;
    std::vector<Frame> m_frames;
    // Open elements below the deepest kept frame.
    qsizetype m_deeper = 0;
    QByteArray m_rootName;
    bool m_rootIsOurs = false;
};

constexpr std::size_t kKeptDepth = 4;

void Reader::decideFirst(Frame& frame, const QByteArray* cdata) {
    if (frame.first == First::InText) {
        if (!isBlank(frame.text)) {
            frame.first = First::Decided;
            frame.firstIsText = true;
            return;
        }
        frame.text.clear();
        frame.first = First::None;
    }
    if (frame.first == First::None) {
        frame.first = First::Decided;
        frame.firstIsText = cdata != nullptr;
        if (cdata)
            frame.text = *cdata;
    }
}

void Reader::otherChild(const QByteArray* cdata) {
    if (m_deeper > 0 || m_frames.empty() || !tracksFirstChild(m_frames.back()))
        return;
    decideFirst(m_frames.back(), cdata);
}

void Reader::text(const char* bytes, int length) {
    if (m_deeper > 0 || m_frames.empty())
        return;
    Frame& frame = m_frames.back();
    if (!tracksFirstChild(frame) || frame.first == First::Decided)
        return;
    frame.first = First::InText;
    frame.text.append(bytes, length);
}

void Reader::startElement(const xmlChar* localName, const xmlChar* prefix, int attributeCount,
                          const xmlChar** attributes) {
    otherChild();
    if (m_deeper > 0 || m_frames.size() == kKeptDepth) {
        ++m_deeper;
        return;
    }
    Frame frame;
    const Role parent = m_frames.empty() ? Role::Other : m_frames.back().role;
    switch (m_frames.size()) {
    case 0:
        frame.role = Role::Root;
        m_rootIsOurs = !prefix && sameName(localName, "LumoraPrefs");
        if (prefix)
            m_rootName = QByteArray(reinterpret_cast<const char*>(prefix)) + ':';
        m_rootName += reinterpret_cast<const char*>(localName);
        break;
    case 1:
        // The lists are known by their local name; an option is keyed by its name as written.
        if (sameName(localName, "Distributions")) {
            frame.role = Role::Distributions;
        } else if (sameName(localName, "DistributionFiles")) {
            frame.role = Role::Files;
        } else {
            frame.role = Role::Option;
            if (prefix)
                frame.name = QByteArray(reinterpret_cast<const char*>(prefix)) + ':';
            frame.name += reinterpret_cast<const char*>(localName);
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar** attribute = attributes + 5 * i;
                if (xmlStrcmp(attribute[0], reinterpret_cast<const xmlChar*>("message")) == 0) {
                    frame.message = attributeText(attribute[3], attribute[4]);
                    break;
                }
            }
        }
        break;
    case 2:
        if ((parent == Role::Distributions && sameName(localName, "Distribution")) ||
            (parent == Role::Files && sameName(localName, "File"))) {
            frame.role = Role::Entry;
        }
        break;
    default:
        if (parent == Role::Entry) {
            Frame& entry = m_frames.back();
            const int slot = entry.childElements++;
            if (slot < 2) {
                const bool files = m_frames.at(1).role == Role::Files;
                const char* expected = slot == 0 ? "Name" : files ? "md5sum" : "Value";
                entry.slotNamed[slot] = sameName(localName, expected);
                frame.role = Role::EntryChild;
            }
        }
        break;
    }
    m_frames.push_back(std::move(frame));
}

void Reader::endElement() {
    if (m_deeper > 0) {
        --m_deeper;
        return;
    }
    if (m_frames.empty())
        return;
    Frame frame = std::move(m_frames.back());
    m_frames.pop_back();
    if (frame.first == First::InText) {
        frame.first = First::Decided;
        frame.firstIsText = true;
    }
    const QByteArray value = frame.firstIsText ? frame.text : QByteArray();
    using Kind = PreferencesReader::Entry::Kind;
    switch (frame.role) {
    case Role::Option:
        m_entries.append({Kind::Option, fromXml(frame.name), fromXml(value), fromXml(frame.message)});
        break;
    case Role::EntryChild: {
        Frame& entry = m_frames.back();
        entry.slotText[entry.childElements - 1] = value;
        break;
    }
    case Role::Entry:
        // Taken only when its first two child elements are the right ones and both have text.
        if (frame.childElements >= 2 && frame.slotNamed[0] && frame.slotNamed[1] && !frame.slotText[0].isEmpty() &&
            !frame.slotText[1].isEmpty()) {
            const Kind kind = m_frames.at(1).role == Role::Files ? Kind::File : Kind::Distribution;
            m_entries.append({kind, fromXml(frame.slotText[0]), fromXml(frame.slotText[1]), QString()});
        }
        break;
    default:
        break;
    }
}

void onStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    if (Reader* reader = Reader::of(context))
        reader->startElement(localName, prefix, attributeCount, attributes);
}

void onEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    if (Reader* reader = Reader::of(context))
        reader->endElement();
}

void onCharacters(void* context, const xmlChar* bytes, int length) {
    if (Reader* reader = Reader::of(context))
        reader->text(reinterpret_cast<const char*>(bytes), length);
}

void onCdata(void* context, const xmlChar* bytes, int length) {
    if (Reader* reader = Reader::of(context)) {
        const QByteArray text(reinterpret_cast<const char*>(bytes), length);
        reader->otherChild(&text);
    }
}

void onReference(void* context, const xmlChar*) {
    if (Reader* reader = Reader::of(context))
        reader->otherChild();
}

void onComment(void* context, const xmlChar*) {
    onReference(context, nullptr);
}

void onProcessingInstruction(void* context, const xmlChar*, const xmlChar*) {
    onReference(context, nullptr);
}

struct Source {
    const QByteArray& bytes;
    qsizetype position = 0;
};

// The document is handed over piece by piece: from memory in one piece, libxml2 would refuse a text run
// longer than its lookahead limit (10 MB) unless XML_PARSE_HUGE were given.
int readSource(void* context, char* buffer, int length) {
    auto* source = static_cast<Source*>(context);
    const qsizetype count = std::min<qsizetype>(length, source->bytes.size() - source->position);
    std::memcpy(buffer, source->bytes.constData() + source->position, static_cast<std::size_t>(count));
    source->position += count;
    return static_cast<int>(count);
}

} // namespace

PreferencesReader::Result PreferencesReader::read(const QByteArray& document, QList<Entry>& entries, QString* why) {
    entries.clear();
    const QuietXmlErrors quiet;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        if (why)
            *why = QStringLiteral("there is not enough memory to read it");
        return Result::NotWellFormed;
    }
    // The tree builder's handlers, which keep the internal subset's declarations (so that a reference to
    // a declared entity is known), with the document's own content going to the reader instead.
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    xmlSAXVersion(&handler, 2);
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.startElementNs = &onStartElement;
    handler.endElementNs = &onEndElement;
    handler.characters = &onCharacters;
    // The same handler for both, so the parser hands over all whitespace and the reader decides.
    handler.ignorableWhitespace = &onCharacters;
    handler.cdataBlock = &onCdata;
    handler.reference = &onReference;
    handler.comment = &onComment;
    handler.processingInstruction = &onProcessingInstruction;
    *context->sax = handler;
    Reader reader(context, entries);
    context->_private = &reader;

    Source source{document};
    bool wellFormed = false;
    {
        const DepthAllowed depth(document.size());
        // No entity substitution, no external DTD, no network: the file is outside input like any other.
        xmlDocPtr declarations =
            xmlCtxtReadIO(context, &readSource, nullptr, &source, nullptr, nullptr, XML_PARSE_NONET);
        wellFormed = declarations != nullptr && context->wellFormed;
        xmlFreeDoc(declarations);
    }
    if (!wellFormed) {
        entries.clear();
        if (why) {
            const xmlError* error = xmlCtxtGetLastError(context);
            const QString reason = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                                           : QStringLiteral("it is not well-formed XML");
            *why = error && error->line > 0 ? QStringLiteral("line %1: %2").arg(error->line).arg(reason) : reason;
        }
    }
    Result result = wellFormed ? Result::Read : Result::NotWellFormed;
    if (wellFormed && !reader.rootIsOurs()) {
        entries.clear();
        result = Result::NotOurs;
        if (why)
            *why = QStringLiteral("its root element is <%1>, not <LumoraPrefs>").arg(fromXml(reader.rootName()));
    }
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
    return result;
}
