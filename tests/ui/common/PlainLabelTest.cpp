#include "ui/common/PlainLabel.h"

#include <gtest/gtest.h>

TEST(PlainLabelTest, ShowsMarkupAsTyped)
{
    std::unique_ptr<QLabel> label(ui::plainLabel(QStringLiteral("<b>500</b> <img src=x>")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>500</b> <img src=x>"));
}
