#pragma once

#include <QString>
#include <QStringView>

/// True when the whole text is one address of the form
/// [A-Za-z0-9._%+-]+ "@" [A-Za-z0-9.-]+ "." [A-Za-z]{2,}. Blanks or a line
/// break around the address make it invalid.
bool isValidEmail(QStringView text);

/// The text reduced to letters, marks and digits of any script and the
/// characters . _ % + - @, lower-cased. The result may still be invalid.
QString sanitizedEmail(QStringView text);
