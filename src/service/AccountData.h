#pragma once

#include "service/TemplateSet.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

/// The service's answer to a login: the account's named values and its
/// template sets by ascending priority. A plain value.
///
/// The answer is an XML document. Outside every "set" element, each element
/// with text is an account field (its name as written, the last one wins, an
/// empty one erases nothing); each "set" element is one template set with
/// the keys "displaytitle", "priority" and the six image keys. Attributes are
/// ignored, CDATA text counts like any other text, and documents that declare
/// entities are refused at the declaration.
struct AccountData {
    QMap<QString, QString> fields;
    QList<TemplateSet> templateSets;

    QString event() const { return fields.value(QStringLiteral("event")); }
    /// The terms page.
    QString appDataURL() const { return fields.value(QStringLiteral("appdata")); }
    /// The banner image.
    QString headerURL() const { return fields.value(QStringLiteral("header")); }
    /// The frame overlays for landscape and portrait photos.
    QString frameURL() const { return fields.value(QStringLiteral("frame")); }
    QString pframeURL() const { return fields.value(QStringLiteral("pframe")); }
    bool hasTemplates() const { return !templateSets.isEmpty(); }
    /// "template" holds "true" in any letter case.
    bool useTemplateCompositing() const;

    /// Reads an answer leniently: a broken document gives what was read
    /// before the fault (a set whose end tag never came is lost). Every set
    /// gets a new random id; sets keep document order within one priority,
    /// and the second and later sets of a priority get a cache folder of their
    /// own. `complete`, when given, tells whether the whole body was a
    /// well-formed document.
    static AccountData parse(const QByteArray& xml, bool* complete = nullptr);

    /// A "priority" text: optional sign and ASCII digits within 64 bits; else 0.
    static qint64 parsePriority(const QString& text);
};
