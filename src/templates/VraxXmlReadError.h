#pragma once

#include <QString>

#include <cstdint>
#include <optional>

/// Why one of the VRAX XML readers gave no result: the file could not be
/// opened, or it is not well-formed XML.
struct VraxXmlReadError {
    enum class Kind : std::uint8_t { parserFailed, cannotOpen };
    /// Which reader failed; it names the file kind in the message.
    enum class Document : std::uint8_t { templateFile, canvasFile, packageFile };

    Kind kind;
    Document document;
    std::optional<QString> parserError; ///< the XML parser's own description (parserFailed)

    /// "Could not open XML file" (canvas, package: "... canvas XML", "... package XML"),
    /// or "XML parse failed: " and the parser's description, or "unknown".
    QString message() const;
};
