// The texts and parsing of the Bonjour testbench page, kept apart from its widgets.
#include "netservices/bonjour/BonjourTestbenchText.h"

#include <gtest/gtest.h>

namespace {

using namespace BonjourTestbenchText;
using Liveness = BonjourMultiBrowserController::Entry::Liveness;

// Spaces and tabs around a line are trimmed, and lines that are then empty or start with '#' are
// dropped; order and repeats are kept. A '#' further along stays part of the type, so "_ipp._tcp #
// office" comes back whole. Letter case is kept too, which makes "_http._tcp" and "_Http._TCP" two
// entries.
TEST(BonjourTestbenchText, ParseTypesKeepsTypeLinesInOrder)
{
    const struct {
        QString text;
        QStringList types;
    } rows[]{
        {"  _ssh._tcp  \n\n# lab printers\n_smb._tcp\n", {"_ssh._tcp", "_smb._tcp"}},
        {"   # note\n_ipp._tcp # office", {"_ipp._tcp # office"}},
        {" \t \n_ssh._tcp\n_ssh._tcp", {"_ssh._tcp", "_ssh._tcp"}},
        {"", {}},
        {"# only\n\n   \n#another", {}},
        {"\t_http._tcp\t\n_Http._TCP", {"_http._tcp", "_Http._TCP"}},
        // Only line feeds split: a carriage return of pasted text is not a blank.
        {"_a._tcp\r\n_b._tcp", {"_a._tcp\r", "_b._tcp"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseTypes(row.text), row.types) << row.text.toStdString();
    EXPECT_EQ(parseTypes(defaultListenTypes()), (QStringList{"_vrax-cam._tcp", "_ssh._tcp"}));
    // Fourteen characters for the first type, nine for the second and one line feed between them
    // make 24, so a closing line feed or a comment line added to the default text would fail here.
    EXPECT_EQ(defaultListenTypes().size(), 24);
}

// The flags follow the kind inside one pair of brackets, expensive ahead of low data; with neither
// flag set the brackets go as well. The isConstrained flag is what appears as "low data".
TEST(BonjourTestbenchText, NetKindLabelNamesTheKindAndItsFlags)
{
    const struct {
        PrimaryNetworkKind kind;
        bool expensive, constrained;
        QString label;
    } rows[]{
        {PrimaryNetworkKind::wifi, false, false, "Wi-Fi"},
        {PrimaryNetworkKind::wifi, true, true, "Wi-Fi (expensive, low data)"},
        {PrimaryNetworkKind::cellular, true, false, "Cellular (expensive)"},
        {PrimaryNetworkKind::cellular, false, true, "Cellular (low data)"},
        {PrimaryNetworkKind::wiredEthernet, false, true, "Ethernet (low data)"},
        {PrimaryNetworkKind::other, false, false, "Other"},
        {PrimaryNetworkKind::unavailable, false, false, "Unavailable"},
    };
    for (const auto& row : rows) {
        LocalNetworkSnapshot snapshot;
        snapshot.primaryKind = row.kind;
        snapshot.isExpensive = row.expensive;
        snapshot.isConstrained = row.constrained;
        EXPECT_EQ(netKindLabel(snapshot), row.label);
    }
}

TEST(BonjourTestbenchText, Ipv4ValueAndPermissionArea)
{
    LocalNetworkSnapshot snapshot;
    // Address and interface are filled in independently: a missing one becomes an em dash and the
    // brackets stay, so a fresh snapshot shows two dashes.
    EXPECT_EQ(ipv4Value(snapshot), QStringLiteral("\u2014  (\u2014)"));
    snapshot.ipv4 = "192.168.1.4";
    EXPECT_EQ(ipv4Value(snapshot), QStringLiteral("192.168.1.4  (\u2014)"));
    snapshot.interface = "wlan0";
    EXPECT_EQ(ipv4Value(snapshot), "192.168.1.4  (wlan0)");

    EXPECT_EQ(permissionArea(LocationAuthorization::notDetermined), PermissionArea::allowButton);
    EXPECT_EQ(permissionArea(LocationAuthorization::denied), PermissionArea::denialText);
    EXPECT_EQ(permissionArea(LocationAuthorization::restricted), PermissionArea::denialText);
    EXPECT_EQ(permissionArea(LocationAuthorization::authorizedWhenInUse), PermissionArea::nothing);
    EXPECT_EQ(permissionArea(LocationAuthorization::authorizedAlways), PermissionArea::nothing);
    // 9 lies outside the five values above; a number cast to the enum must show neither the button
    // nor the denial text.
    EXPECT_EQ(permissionArea(static_cast<LocationAuthorization>(9)), PermissionArea::nothing);
}

// The hint depends on the failure message alone: "defunct" is looked for anywhere in it, whatever
// the letter case. "NotDeFuncTional" matches because "DeFuncT" sits inside it, while the space in
// "defun ct" breaks the match.
TEST(BonjourTestbenchText, AdvertiserStatusLine)
{
    using State = BonjourAdvertiser::State;
    using Tone = AdvertiserStatus::Tone;
    const struct {
        State state;
        std::optional<QString> activeType;
        QString text;
        Tone tone;
        bool hint;
    } rows[]{
        {State::stopped(), std::nullopt, "Stopped", Tone::secondary, false},
        {State::starting(), "_x._tcp", QStringLiteral("Starting\u2026"), Tone::secondary, false},
        {State::ready(), "_vrax-cam._tcp", "Advertising as _vrax-cam._tcp", Tone::success, false},
        // Without an active type the field's text stands in.
        {State::ready(), std::nullopt, "Advertising as _field._tcp", Tone::success, false},
        {State::failed("Daemon connection defunct"), "_x._tcp", "Failed: Daemon connection defunct", Tone::failure,
            true},
        {State::failed("DEFUNCT"), std::nullopt, "Failed: DEFUNCT", Tone::failure, true},
        {State::failed("NotDeFuncTional"), std::nullopt, "Failed: NotDeFuncTional", Tone::failure, true},
        {State::failed("Address already in use"), std::nullopt, "Failed: Address already in use", Tone::failure, false},
        {State::failed("defun ct"), std::nullopt, "Failed: defun ct", Tone::failure, false},
    };
    for (const auto& row : rows) {
        // The last argument plays the text of the input field. An active type takes precedence
        // over it, as the "_vrax-cam._tcp" row shows, and outside the ready state neither appears
        // in the text.
        const AdvertiserStatus status = advertiserStatus(row.state, row.activeType, "_field._tcp");
        EXPECT_EQ(status.text, row.text);
        EXPECT_EQ(status.tone, row.tone) << row.text.toStdString();
        EXPECT_EQ(status.showsDefunctHint, row.hint) << row.text.toStdString();
    }
}

TEST(BonjourTestbenchText, ServiceCardValues)
{
    EXPECT_EQ(ipsText({}), QStringLiteral("resolving\u2026"));
    EXPECT_EQ(ipsText({"10.0.0.2", "fe80::1%v0"}), "10.0.0.2, fe80::1%v0");
    // Zero and negative numbers both count as no port yet and give the same dash.
    EXPECT_EQ(portText(0), QStringLiteral("\u2014"));
    EXPECT_EQ(portText(-4), QStringLiteral("\u2014"));
    EXPECT_EQ(portText(9876), "9876");
    EXPECT_EQ(txtText({}), "");
    // The pairs go in with "v" first and come out with "role" first, so the card's text does not
    // depend on the order in which they were given.
    EXPECT_EQ(txtText({{"v", "1"}, {"role", "cam"}}), "role=cam, v=1");
    // Sorted as whole texts: "a=2" < "a_b=1" since '=' < '_'; no quoting of odd values.
    EXPECT_EQ(txtText({{"a_b", "1"}, {"a", "2"}, {"B", "x, y"}}), "B=x, y, a=2, a_b=1");

    EXPECT_EQ(livenessHelp(Liveness::unknown), "Not yet probed");
    EXPECT_EQ(livenessHelp(Liveness::probing), QStringLiteral("TCP probe in flight\u2026"));
    EXPECT_EQ(livenessHelp(Liveness::alive), QStringLiteral("TCP port responded \u2014 host is alive"));
    EXPECT_EQ(livenessHelp(Liveness::dead), QStringLiteral("TCP probe failed \u2014 host may be down or cached stale"));

    // The match is on the lower-case prefix "error" at the very start; a capital letter or a
    // leading blank is enough to make it an ordinary status.
    EXPECT_TRUE(isErrorStatus("error: Daemon not running"));
    EXPECT_FALSE(isErrorStatus("Error: capital"));
    EXPECT_FALSE(isErrorStatus("scanning"));
    EXPECT_FALSE(isErrorStatus(" error"));
}

} // namespace
