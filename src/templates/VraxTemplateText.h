#pragma once

#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateSerializer.h"

#include <QString>
#include <QStringView>

#include <vector>

/// One layer element as the serializer finds it in the text: from its start
/// tag to the nearest following closing tag.
struct VraxLayerBlock {
    qsizetype start = 0;
    qsizetype startTagEnd = 0;
    qsizetype end = 0;
};

/// A template file's text while the serializer edits it.
class VraxTemplateText {
public:
    /// The whole file as strict UTF-8 (a byte-order mark is kept aside and written back).
    static VraxTemplateSerializer::Result<VraxTemplateText> read(const QString& path);

    /// Replaces `to` in one step; the old contents stay when that fails.
    VraxTemplateSerializer::Result<void> write(const QString& to) const;

    /// The layer blocks of the text, in document order.
    static std::vector<VraxLayerBlock> findLayerBlocks(QStringView text);

    /// The template that `text` holds, provided that its layer blocks are
    /// exactly its layer elements, in order, each of a kind the reader keeps;
    /// otherwise layerLayoutMismatch naming the first disagreement.
    /// `path` names the file in the error.
    static VraxTemplateSerializer::Result<VraxTemplate> checkLayers(
        const QString& text, const QString& path, std::vector<VraxLayerBlock>* blocks = nullptr);

    const QString& path() const { return m_path; }
    QString text;

private:
    QString m_path;
    bool m_hadBom = false;
};
