/*
 * Checks that text from outside reaches a label or a tool tip as the characters typed, never as
 * markup.
 */
#include "ui/common/PlainLabel.h"

#include <QTextDocument>

#include <gtest/gtest.h>

TEST(PlainLabelTest, ShowsMarkupAsTyped)
{
    std::unique_ptr<QLabel> label(ui::plainLabel(QStringLiteral("<b>500</b> <img src=x>")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>500</b> <img src=x>"));
}

TEST(PlainLabelTest, AToolTipShowsOutsideTextAsTyped)
{
    // Qt renders a tip that looks like markup; the escaped paragraph shows the characters themselves.
    for (const QString& text : {QStringLiteral("<b>Anna</b>'s <img src=\"x.png\">.jpg"), QStringLiteral("a & b"),
             QStringLiteral("line one\nline two")}) {
        const QString tip = ui::plainToolTip(text);
        // Only a tip Qt takes for rich text has its escapes turned back into characters, as
        // setHtml does below.
        ASSERT_TRUE(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text);
    }
    // Qt shows no tip for an empty text, so none may be wrapped.
    EXPECT_EQ(ui::plainToolTip(QString()), QString());
}
