// Where the photo service answers: the configured address and its checks.
#include "foundation/ServiceEndpoint.h"
#include "foundation/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ServiceEndpointTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process. It is cleared before each test so that the
    // caller's setting doesn't count, and again afterwards so that no later test inherits one.
    void SetUp() override { qunsetenv(ServiceEndpoint::kEnvironmentVariable); }
    void TearDown() override { qunsetenv(ServiceEndpoint::kEnvironmentVariable); }
    QTemporaryDir dir;
    // Must stay below dir, whose path it uses: members are built in the order of their
    // declaration.
    DefaultsStore defaults{dir.filePath("defaults.json")};
};

TEST_F(ServiceEndpointTest, EnvironmentThenDefaultsThenPlaceholder)
{
    // With neither the variable nor a stored value, the built-in address answers.
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "https://api.pictavo.example");
    defaults.setValue(ServiceEndpoint::kDefaultsKey, "https://stage.pictavo.example:8443/");
    // The trailing slash is dropped and the port kept, so a path can be appended without doubling
    // the slash.
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "https://stage.pictavo.example:8443");
    qputenv(ServiceEndpoint::kEnvironmentVariable, "http://127.0.0.1:5123");
    // The stored stage address is still there; the variable simply comes first.
    EXPECT_EQ(ServiceEndpoint::baseURL(defaults)->toString(), "http://127.0.0.1:5123");
    EXPECT_EQ(ServiceEndpoint::factoryUploadURL(), "http://127.0.0.1:5123/upload");
    qunsetenv(ServiceEndpoint::kEnvironmentVariable);
    // This call takes no store, so once the variable is gone it returns to the built-in address
    // and not to the stored stage one.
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
    // A base with a path of its own keeps it, and the slash ending the base and the one starting
    // the path become one.
    EXPECT_EQ(
        ServiceEndpoint::resolved(*ServiceEndpoint::validated("https://h/prefix/"), "/account/authorize").toString(),
        "https://h/prefix/account/authorize");
}

// Photos may also go to a receiver of the studio's own over plain http; the
// login code never does (the rule above).
TEST_F(ServiceEndpointTest, AnUploadURLTakesPlainHttpOnlyOnTheLocalNetwork)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Unlike the service address, an upload URL may carry a query. The private ranges are tested
    // at their edges: 172.16 to 172.31 pass, 172.15 and 172.32 don't. An IPv4 address written
    // inside an IPv6 one is judged by the IPv4 part. A .local name needs a label before the dot
    // and .local as its real ending, in either case and with or without a final dot.
    for (const Case& c :
        {Case{"https://photos.example.com/upload?token=1", true}, Case{"http://127.0.0.1:8080/up", true},
            Case{"http://localhost/up", true}, Case{"http://[::1]/up", true}, Case{"http://10.0.0.1/up", true},
            Case{"http://10.255.255.255/up", true}, Case{"http://172.16.0.1/up", true},
            Case{"http://172.31.255.1/up", true}, Case{"http://192.168.1.10/upload", true},
            Case{"http://169.254.3.4/up", true}, Case{"http://[fe80::1]/up", true},
            Case{"http://[fd12:3456::1]/up", true}, Case{"http://[::ffff:192.168.1.10]/up", true},
            Case{"http://studio.local/up", true}, Case{"http://Studio-Mac.LOCAL./up", true},
            Case{"http://172.32.0.1/up", false}, Case{"http://172.15.255.255/up", false},
            Case{"http://192.169.1.1/up", false}, Case{"http://11.0.0.1/up", false},
            Case{"http://203.0.113.10/upload", false}, Case{"http://[2001:db8::1]/up", false},
            // Beside fe80::/10 on either side: the old site-local block and a public one with the same second byte.
            Case{"http://[fec0::1]/up", false}, Case{"http://[2080::1]/up", false},
            Case{"http://[::ffff:8.8.8.8]/up", false}, Case{"http://local/up", false}, Case{"http://.local/up", false},
            Case{"http://studio.local.example.com/up", false}, Case{"http://photos.example.com/up", false},
            Case{"http://user:pw@192.168.1.10/up", false}, Case{"ftp://192.168.1.10/up", false}, Case{"", false},
            Case{"   ", false}})
        EXPECT_EQ(ServiceEndpoint::validatedUploadURL(QLatin1String(c.text)).has_value(), c.accepted) << c.text;
    // The wording is compared exactly, so changing the message means changing this text too.
    EXPECT_EQ(ServiceEndpoint::validatedUploadURL("http://photos.example.com/up").error(),
        "The upload URL must use https, or http for a host on the local network (a private or link-local address, a "
        ".local name, or this computer).");
    // Blank text gets its own message and not the one about https.
    EXPECT_EQ(ServiceEndpoint::validatedUploadURL(" ").error(), "The upload URL is empty.");
    // The login keeps to https off this machine.
    EXPECT_FALSE(ServiceEndpoint::validated("http://192.168.1.10").has_value());
}

} // namespace
