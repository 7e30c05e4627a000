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

    struct Events {
        /// A start tag, by its name as written.
        std::function<void(const QString& name)> started;
        /// An end tag with the element's text as above, trimmed (maybe empty).
        std::function<void(const QString& name, const QString& text)> ended;
    };
    struct Options {
        bool readCDATA = false;
    };

    /// Walks the document and reports each element; true when the whole
    /// document was read without a fault and had a root element.
    static bool read(const QByteArray& xml, const Events& events, Options options);
};
