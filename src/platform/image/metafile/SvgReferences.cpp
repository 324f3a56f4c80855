// The SVG that the EMF converter writes goes to the toolkit's renderer,
// which opens whatever a link or a style in it names: a file anywhere on
// the machine, a FIFO that blocks, a device. What the converter writes
// comes from the file, so the SVG is read and written again before it is
// drawn, with nothing in it that refers outside itself. The writer escapes
// every character that needs it, and the characters that reached the
// converter masked (Drawing.h) are put back on the way.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/image/metafile/Drawing.h"

namespace image::metafile {
namespace {

QString Unmasked(QStringView text)
{
    QString s = text.toString();
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= kFirstMask && u < kFirstMask + std::size(kMaskedCharacters) - 1) c = kMaskedCharacters[u - kFirstMask];
    }
    return s;
}

QStringView LocalName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// A link may name an element of the document or carry its picture.
bool InnerLink(QStringView value)
{
    value = value.trimmed();
    return value.startsWith(u'#') || value.startsWith(u"data:", Qt::CaseInsensitive);
}

// Every url() in a value names an element of the document. A backslash
// could spell "url" in a style's escapes, and is taken as naming one.
bool InnerUrls(QStringView value)
{
    if (value.contains(u'\\')) return false;
    for (qsizetype at = 0; (at = value.indexOf(u"url(", at, Qt::CaseInsensitive)) >= 0;) {
        at += 4;
        QStringView rest = value.mid(at).trimmed();
        if (rest.startsWith(u'"') || rest.startsWith(u'\'')) rest = rest.mid(1).trimmed();
        if (!rest.startsWith(u'#')) return false;
    }
    return true;
}

// Elements whose content is a language of its own, able to name outside
// things in it: left out whole.
bool LeftOutWhole(QStringView name)
{
    const QStringView local = LocalName(name);
    return local == u"style" || local == u"script" || local == u"foreignObject";
}

} // namespace

bool WithInnerReferencesOnly(const std::string& svg, std::string& out)
{
    QXmlStreamReader reader(QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    // Names are kept as written, prefixes and namespace declarations with
    // them, so that the document is written back as it was read.
    reader.setNamespaceProcessing(false);
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    int skipping = 0;  // depth inside an element left out whole
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (skipping || LeftOutWhole(reader.qualifiedName())) {
                ++skipping;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                const QStringView name = a.qualifiedName(), value = a.value();
                if (LocalName(name) == u"href" && !InnerLink(value)) continue;
                if (LocalName(name) == u"base" || !InnerUrls(value)) continue;
                writer.writeAttribute(name.toString(), Unmasked(value));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipping) --skipping;
            else writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (!skipping) writer.writeCharacters(Unmasked(reader.text()));
            break;
        default:
            // Document types with their entities, entity references,
            // processing instructions and comments draw nothing.
            break;
        }
    }
    if (reader.hasError()) return false;
    writer.writeEndDocument();
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

} // namespace image::metafile
