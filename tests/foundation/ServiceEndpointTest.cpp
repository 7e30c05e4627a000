// Where the photo service answers: the configured address and its checks.
#include "foundation/ServiceEndpoint.h"
#include "foundation/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ServiceEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { qunsetenv(ServiceEndpoint::kEnvironmentVariable); }
    void TearDown() override { qunsetenv(ServiceEndpoint::kEnvironmentVariable); }
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
};

TEST_F(ServiceEndpointTest, EnvironmentThenDefaultsThenPlaceholder)
{
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "https://api.pictavo.example");
    defaults.setValue(ServiceEndpoint::kDefaultsKey, "https://stage.pictavo.example:8443/");
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "https://stage.pictavo.example:8443");
    qputenv(ServiceEndpoint::kEnvironmentVariable, "http://127.0.0.1:5123");
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "http://127.0.0.1:5123");
    EXPECT_EQ(ServiceEndpoint::factoryUploadURL(), "http://127.0.0.1:5123/upload");
    qunsetenv(ServiceEndpoint::kEnvironmentVariable);
    EXPECT_EQ(ServiceEndpoint::factoryUploadURL(), "https://api.pictavo.example/upload");
}

TEST_F(ServiceEndpointTest, OnlyHttpsLeavesTheMachine)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c : {Case{"https://api.pictavo.example", true}, Case{"HTTPS://api.pictavo.example", true},
             Case{"http://127.0.0.1:8080", true}, Case{"http://127.9.9.9", true}, Case{"http://localhost:1", true},
             Case{"http://[::1]:9", true}, Case{"https://h/prefix", true}, Case{"http://api.pictavo.example", false},
             Case{"http://128.0.0.1", false}, Case{"http://127.0.0.1.nip.io", false}, Case{"http://10.0.0.1", false},
             Case{"ftp://127.0.0.1", false}, Case{"https://user:pw@h", false}, Case{"https://h/?q=1", false},
             Case{"https://h/#x", false}, Case{"not a url", false}, Case{"", false}, Case{"file:///etc", false}})
        EXPECT_EQ(ServiceEndpoint::validated(QLatin1String(c.text)).has_value(), c.accepted) << c.text;
    EXPECT_EQ(
        ServiceEndpoint::resolved(*ServiceEndpoint::validated("https://h/prefix/"), "/account/authorize").toString(),
        "https://h/prefix/account/authorize");
}

} // namespace
