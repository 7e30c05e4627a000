#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

/// Reads the texts of an XML answer's elements: for every element that had
/// text, the trimmed text since the last start tag before its end tag. A leaf
/// gets its own text; an element around others gets its last child's text
/// plus what follows it. Attributes are not read; a broken document gives
/// what was read up to the fault. No external entities are ever loaded, and
/// a document that declares entities of its own is broken at its DTD (an
/// answer from the network has no use for them, and they can expand a few
/// bytes into gigabytes).
class XMLFieldParser {
public:
    /// Element name as written (a namespace prefix stays) -> text. Text in
    /// CDATA sections is not read.
    static QMap<QString, QString> parse(const QString& text);

    /// An element's trimmed text, as a range of the document's character
    /// data (the `characters` that `read` fills). A range, not a copy: an
    /// element around many others would otherwise copy the text of all of
    /// them at every end tag, and a document of nested elements would take
    /// time that grows with the square of its size.
    struct Span {
        qsizetype from = 0;
        qsizetype size = 0;
        bool isEmpty() const { return size == 0; }
        QString in(const QString& characters) const { return characters.mid(from, size); }
    };

    struct Events {
        /// A start tag, by its name as written.
        std::function<void(const QString& name)> started;
        /// An end tag with the element's text as above (maybe empty).
        std::function<void(const QString& name, Span text)> ended;
    };
    struct Options {
        bool readCDATA = false;
    };

    /// Walks the document and reports each element; true when the whole
    /// document was read without a fault and had a root element.
    /// `characters` gets all the character data read, so far at each event.
    static bool read(const QByteArray& xml, const Events& events, Options options, QString& characters);

    /// The texts of the spans, by name.
    static QMap<QString, QString> texts(const QMap<QString, Span>& spans, const QString& characters);
};
