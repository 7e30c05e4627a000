#include "upload/UploadConsoleLog.h"

#include "foundation/Log.h"

#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

namespace {

// The lines one upload's start writes, at the given level.
QString startLines(LogLevel level, const UploadRequest::Metadata& metadata)
{
    const LogLevel before = Log::shared().minimumLevel();
    Log::shared().setMinimumLevel(level);
    StdoutCapture out;
    UploadConsoleLog::starting(QUrl("http://127.0.0.1:8080/upload"), "/q/a.jpg", "a.jpg", metadata);
    Log::shared().setMinimumLevel(before);
    return out.lines().join('\n');
}

} // namespace

TEST(UploadConsoleLog, TheKeyCodeIsNeverShownAndCustomerValuesOnlyWhenDebugging)
{
    const UploadRequest::Metadata metadata{
        {"code", "AB12"}, {"email", "kim@example.org"}, {"keypw", "0a1b2c3d"}, {"name", "Kim"}};
    struct Case {
        LogLevel level;
        bool valuesShown;
    };
    for (const Case c : {Case{LogLevel::error, false}, Case{LogLevel::info, false}, Case{LogLevel::debug, true}}) {
        const QString lines = startLines(c.level, metadata);
        const auto row = testing::Message() << "level " << int(c.level);
        EXPECT_TRUE(lines.contains("[Upload] Metadata keys: [\"code\", \"email\", \"keypw\", \"name\"]")) << row;
        EXPECT_TRUE(lines.contains("[Upload] File: /q/a.jpg")) << row;
        EXPECT_FALSE(lines.contains("0a1b2c3d")) << row;
        EXPECT_EQ(lines.contains("kim@example.org"), c.valuesShown) << row;
        EXPECT_EQ(lines.contains("[Upload]   name = Kim"), c.valuesShown) << row;
        // Masked, of its length, in the list and in the XML.
        EXPECT_EQ(lines.contains("[Upload]   keypw = ********\n"), c.valuesShown) << row;
        EXPECT_EQ(lines.contains("<keypw>********</keypw>"), c.valuesShown) << row;
    }
}

TEST(UploadConsoleLog, OnlyTheKeyCodeIsMasked)
{
    struct Case {
        const char* key;
        const char* value;
        const char* shown;
    };
    for (const Case c : {Case{"keypw", "0a1b2c3d", "********"}, Case{"keypw", "", ""}, Case{"keypw", "x", "*"},
             Case{"code", "AB12", "AB12"}, Case{"keypwhint", "0a1b", "0a1b"}, Case{"email", "k@e.org", "k@e.org"}})
        EXPECT_EQ(UploadConsoleLog::masked(c.key, c.value), c.shown) << c.key << " " << c.value;
}

TEST(UploadConsoleLog, TheAnswerSaysStatusErrorAndHeaders)
{
    HttpPostSender::Result result;
    result.status = 500;
    result.body = QByteArray("\xff\xfe", 2);
    result.headers = {{"Server", "stub"}};
    StdoutCapture out;
    UploadConsoleLog::answered("/q/a.jpg", result, QString("Server went away"));
    HttpPostSender::Result ok;
    ok.status = 200;
    ok.body = "ok";
    UploadConsoleLog::answered("/q/b.jpg", ok, std::nullopt);
    EXPECT_EQ(out.lines(),
        (QStringList{"[Upload] Response body: (binary 2 bytes)",
            "[Upload] === Upload complete ===", "[Upload] File: /q/a.jpg", "[Upload] HTTP status: 500",
            "[Upload] Error: Server went away", "[Upload] Response headers: Server: stub", "[Upload] Response body: ok",
            "[Upload] === Upload complete ===", "[Upload] File: /q/b.jpg", "[Upload] HTTP status: 200"}));
}
