// The four Canon value tables. Labels are stored in camera profiles and
// compared as text, so every row stays exactly as the camera screens show it.
#include "ptp/CanonValueTable.h"

namespace {

// 33 rows
constexpr CanonValueRow kIsoRows[] = {
    {0x00, "Auto"},
    {0x28, "6"},
    {0x30, "12"},
    {0x38, "25"},
    {0x40, "50"},
    {0x48, "100"},
    {0x4B, "125"},
    {0x4D, "160"},
    {0x50, "200"},
    {0x53, "250"},
    {0x55, "320"},
    {0x58, "400"},
    {0x5B, "500"},
    {0x5D, "640"},
    {0x60, "800"},
    {0x63, "1000"},
    {0x65, "1250"},
    {0x68, "1600"},
    {0x6B, "2000"},
    {0x6D, "2500"},
    {0x70, "3200"},
    {0x73, "4000"},
    {0x75, "5000"},
    {0x78, "6400"},
    {0x7B, "8000"},
    {0x7D, "10000"},
    {0x80, "12800"},
    {0x83, "16000"},
    {0x85, "20000"},
    {0x88, "25600"},
    {0x90, "51200"},
    {0x98, "102400"},
    {0xA0, "204800"},
};

// 41 rows
constexpr CanonValueRow kApertureRows[] = {
    {0x08, "f/1.0"},
    {0x0B, "f/1.1"},
    {0x0C, "f/1.2"},
    {0x0D, "f/1.2*"},
    {0x10, "f/1.4"},
    {0x13, "f/1.6"},
    {0x14, "f/1.8"},
    {0x15, "f/1.8*"},
    {0x18, "f/2.0"},
    {0x1B, "f/2.2"},
    {0x1C, "f/2.5"},
    {0x1D, "f/2.5*"},
    {0x20, "f/2.8"},
    {0x23, "f/3.2"},
    {0x24, "f/3.5"},
    {0x25, "f/3.5*"},
    {0x28, "f/4.0"},
    {0x2B, "f/4.5"},
    {0x2C, "f/4.5*"},
    {0x2D, "f/5.0"},
    {0x30, "f/5.6"},
    {0x33, "f/6.3"},
    {0x34, "f/6.7"},
    {0x35, "f/7.1"},
    {0x38, "f/8.0"},
    {0x3B, "f/9.0"},
    {0x3C, "f/9.5"},
    {0x3D, "f/10"},
    {0x40, "f/11"},
    {0x43, "f/13"},
    {0x44, "f/13*"},
    {0x45, "f/14"},
    {0x48, "f/16"},
    {0x4B, "f/18"},
    {0x4C, "f/19"},
    {0x4D, "f/20"},
    {0x50, "f/22"},
    {0x53, "f/25"},
    {0x54, "f/27"},
    {0x55, "f/29"},
    {0x58, "f/32"},
};

// 74 rows
constexpr CanonValueRow kShutterRows[] = {
    {0x0C, "Bulb"},
    {0x10, "30\""},
    {0x13, "25\""},
    {0x14, "20\""},
    {0x15, "20\""},
    {0x18, "15\""},
    {0x1B, "13\""},
    {0x1C, "10\""},
    {0x1D, "10\""},
    {0x20, "8\""},
    {0x23, "6\""},
    {0x24, "6\""},
    {0x25, "5\""},
    {0x28, "4\""},
    {0x2B, "3.2\""},
    {0x2C, "3\""},
    {0x2D, "2.5\""},
    {0x30, "2\""},
    {0x33, "1.6\""},
    {0x34, "1.5\""},
    {0x35, "1.3\""},
    {0x38, "1\""},
    {0x3B, "0.8\""},
    {0x3C, "0.7\""},
    {0x3D, "0.6\""},
    {0x40, "0.5\""},
    {0x43, "0.4\""},
    {0x44, "0.3\""},
    {0x45, "0.3\""},
    {0x48, "1/4"},
    {0x4B, "1/5"},
    {0x4C, "1/6"},
    {0x4D, "1/6"},
    {0x50, "1/8"},
    {0x53, "1/10"},
    {0x54, "1/10"},
    {0x55, "1/13"},
    {0x58, "1/15"},
    {0x5B, "1/20"},
    {0x5C, "1/20"},
    {0x5D, "1/25"},
    {0x60, "1/30"},
    {0x63, "1/40"},
    {0x64, "1/45"},
    {0x65, "1/50"},
    {0x68, "1/60"},
    {0x6B, "1/80"},
    {0x6C, "1/90"},
    {0x6D, "1/100"},
    {0x70, "1/125"},
    {0x73, "1/160"},
    {0x74, "1/180"},
    {0x75, "1/200"},
    {0x78, "1/250"},
    {0x7B, "1/320"},
    {0x7C, "1/350"},
    {0x7D, "1/400"},
    {0x80, "1/500"},
    {0x83, "1/640"},
    {0x84, "1/750"},
    {0x85, "1/800"},
    {0x88, "1/1000"},
    {0x8B, "1/1250"},
    {0x8C, "1/1500"},
    {0x8D, "1/1600"},
    {0x90, "1/2000"},
    {0x93, "1/2500"},
    {0x94, "1/3000"},
    {0x95, "1/3200"},
    {0x98, "1/4000"},
    {0x9B, "1/5000"},
    {0x9C, "1/6000"},
    {0x9D, "1/6400"},
    {0xA0, "1/8000"},
};

// 19 rows
constexpr CanonValueRow kWhiteBalanceRows[] = {
    {0x00, "Auto"},
    {0x01, "Daylight"},
    {0x02, "Cloudy"},
    {0x03, "Tungsten"},
    {0x04, "Fluorescent"},
    {0x05, "Flash"},
    {0x06, "Manual (set by shooting a white card or paper)"},
    {0x08, "Shade"},
    {0x09, "Color temperature"},
    {0x0A, "Custom: PC1"},
    {0x0B, "Custom: PC2"},
    {0x0C, "Custom: PC3"},
    {0x0F, "Manual 2"},
    {0x10, "Manual 3"},
    {0x12, "Manual 4"},
    {0x13, "Manual 5"},
    {0x14, "Custom: PC4"},
    {0x15, "Custom: PC5"},
    {0x17, "Auto (White priority)"},
};

} // namespace

// The table is a constant with static storage, so callers may keep its address, as tableFor in the
// property formatter does. It holds only a view of kIsoRows, which therefore has to live as long
// as the table.
const CanonValueTable& CanonISOValues::table()
{
    // An unlisted value such as 0x49 reads "ISO 0x0049". From 0x38 upward a raw step of 8 doubles
    // the speed: 0x48 is "100", 0x50 is "200" and 0x58 is "400", which helps when checking a new
    // row.
    static constexpr CanonValueTable table(kIsoRows, "ISO 0x", "");
    return table;
}

const CanonValueTable& CanonApertureValues::table()
{
    // The stars keep the labels unique, so each listed aperture can be turned back into its own
    // raw value: "f/1.2" gives 0x0C and "f/1.2*" gives 0x0D. Without the star the first row would
    // win and 0x0D could no longer be reached by label. An unlisted 0x09 reads "Av 0x0009".
    static constexpr CanonValueTable table(kApertureRows, "Av 0x", "");
    return table;
}

const CanonValueTable& CanonShutterValues::table()
{
    // Row order matters here because labels repeat. Both 0x14 and 0x15 read as 20 seconds, and
    // turning that label back gives 0x14, the first row. Swapping such a pair would change the
    // value sent for a stored label. The seconds mark is part of the label, so a lookup for 20
    // without it finds nothing.
    static constexpr CanonValueTable table(kShutterRows, "Tv 0x", "");
    return table;
}

// "Auto" is a label here and in the ISO table, so a label identifies a value only together with
// its property code.
const CanonValueTable& CanonWhiteBalanceValues::table()
{
    // The suffix closes the bracket opened in the prefix: the unlisted 0x07 reads "unknown (WB
    // 0x0007)". The raw values have gaps, so a row's position is not its value; the row at index 7
    // is 0x08, "Shade".
    static constexpr CanonValueTable table(kWhiteBalanceRows, "unknown (WB 0x", ")");
    return table;
}
