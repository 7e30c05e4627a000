#pragma once

#include <QMap>
#include <QString>

/// Reads the texts of an XML answer's elements: for every element that had
/// text, the trimmed text since the last start tag before its end tag. A leaf
/// gets its own text; an element around others gets its last child's text
/// plus what follows it. Attributes and CDATA sections are not read; a broken
/// document gives what was read up to the fault. No external entities are
/// ever loaded.
class XMLFieldParser {
public:
    /// Element name as written (a namespace prefix stays) -> text.
    static QMap<QString, QString> parse(const QString& text);
};
