/*
 * Maps the symbol names used by the views to icon names of the desktop theme, and to the path of a
 * bundled SVG for when the theme has no such icon. Both the names and their icons live in one
 * constant table, checked for order while compiling and then searched by bisection at run time. A
 * lookup goes from the symbol to its table entry to the theme name; the resource path is built
 * from the symbol itself, without the table. Nothing here changes after compilation, so the
 * functions share no mutable state and need no set-up call.
 */
#include "presentation/SymbolIcons.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// One entry per line, sorted: the build reads these lines to bundle the Breeze
// SVG of each icon as the fallback (cmake/SymbolIcons.cmake). Symbols are drawn
// in one colour, so each names a one-colour icon: a badge with a white mark
// inside (the emblems) would fill up solid.
// clang-format off
constexpr std::array kTable{
    SymbolIcon{"antenna.radiowaves.left.and.right", "network-wireless"},
    SymbolIcon{"app.gift", "package"},
    SymbolIcon{"arrow.clockwise", "view-refresh"},
    SymbolIcon{"arrow.counterclockwise", "edit-reset"},
    SymbolIcon{"arrow.down", "go-down"},
    SymbolIcon{"arrow.down.circle", "download"},
    SymbolIcon{"arrow.triangle.2.circlepath", "media-playlist-repeat"},
    SymbolIcon{"arrow.up", "go-up"},
    SymbolIcon{"arrow.up.and.down.and.arrow.left.and.right", "transform-move"},
    SymbolIcon{"arrow.up.circle.fill", "cloud-upload"},
    SymbolIcon{"arrow.up.doc", "document-export"},
    SymbolIcon{"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    SymbolIcon{"arrow.up.to.line", "go-top"},
    SymbolIcon{"arrow.uturn.backward", "edit-undo"},
    SymbolIcon{"arrow.uturn.forward", "edit-redo"},
    SymbolIcon{"arrow.uturn.up", "edit-redo"},
    SymbolIcon{"arrow.uturn.up.circle.fill", "edit-redo"},
    SymbolIcon{"cable.connector", "network-connect"},
    SymbolIcon{"cable.connector.horizontal", "network-connect"},
    SymbolIcon{"calendar.badge.clock", "view-calendar-time-spent"},
    SymbolIcon{"camera.aperture", "camera-photo"},
    SymbolIcon{"camera.badge.ellipsis", "camera-off"},
    SymbolIcon{"camera.fill", "camera-photo"},
    SymbolIcon{"camera.metering.unknown", "camera-off"},
    SymbolIcon{"camera.on.rectangle", "camera-web"},
    SymbolIcon{"camera.viewfinder", "camera-photo"},
    SymbolIcon{"checkmark", "checkmark"},
    SymbolIcon{"checkmark.circle", "checkbox"},
    SymbolIcon{"checkmark.circle.fill", "dialog-ok-apply"},
    SymbolIcon{"checkmark.icloud.fill", "cloud-upload"},
    SymbolIcon{"checkmark.seal", "dialog-ok-apply"},
    SymbolIcon{"chevron.left", "go-previous"},
    SymbolIcon{"chevron.right", "go-next"},
    SymbolIcon{"chevron.up.chevron.down", "arrow-down"},
    SymbolIcon{"circle", "draw-circle"},
    SymbolIcon{"circle.bottomhalf.filled", "brightness-low"},
    SymbolIcon{"circle.inset.filled", "media-record"},
    SymbolIcon{"circle.lefthalf.filled", "contrast"},
    SymbolIcon{"circle.tophalf.filled", "brightness-high"},
    SymbolIcon{"clock", "clock"},
    SymbolIcon{"curlybraces", "application-json"},
    SymbolIcon{"doc", "text-x-generic"},
    SymbolIcon{"doc.badge.plus", "document-new"},
    SymbolIcon{"doc.fill", "document-open"},
    SymbolIcon{"doc.on.doc", "edit-copy"},
    SymbolIcon{"doc.richtext", "application-pdf"},
    SymbolIcon{"doc.text", "text-xml"},
    SymbolIcon{"doc.text.fill", "text-xml"},
    SymbolIcon{"doc.text.magnifyingglass", "document-preview"},
    SymbolIcon{"dot.radiowaves.left.and.right", "network-wireless"},
    SymbolIcon{"eject", "media-eject"},
    SymbolIcon{"ellipsis.circle", "overflow-menu"},
    SymbolIcon{"envelope.fill", "mail-message"},
    SymbolIcon{"exclamationmark.circle", "dialog-warning"},
    SymbolIcon{"exclamationmark.icloud.fill", "dialog-warning"},
    SymbolIcon{"exclamationmark.triangle", "dialog-warning"},
    SymbolIcon{"exclamationmark.triangle.fill", "dialog-warning"},
    SymbolIcon{"externaldrive.connected.to.line.below", "network-server"},
    SymbolIcon{"eye.slash", "visibility"},
    SymbolIcon{"film", "video-x-generic"},
    SymbolIcon{"flask", "tools-report-bug"},
    SymbolIcon{"folder", "folder"},
    SymbolIcon{"folder.badge.plus", "folder-new"},
    SymbolIcon{"folder.badge.questionmark", "folder-important"},
    SymbolIcon{"folder.fill", "folder"},
    SymbolIcon{"gearshape", "configure"},
    SymbolIcon{"gearshape.fill", "configure"},
    SymbolIcon{"hand.draw", "draw-freehand"},
    SymbolIcon{"hand.thumbsup.fill", "favorite"},
    SymbolIcon{"house", "go-home"},
    SymbolIcon{"icloud.and.arrow.up", "cloud-upload"},
    SymbolIcon{"icloud.and.arrow.up.fill", "cloud-upload"},
    SymbolIcon{"icloud.slash", "network-disconnect"},
    SymbolIcon{"info.circle", "dialog-information"},
    SymbolIcon{"ipad", "tablet"},
    SymbolIcon{"iphone", "smartphone"},
    SymbolIcon{"iphone.gen3", "smartphone"},
    SymbolIcon{"laptopcomputer", "computer-laptop"},
    SymbolIcon{"lock.fill", "object-locked"},
    SymbolIcon{"lock.open.fill", "object-unlocked"},
    SymbolIcon{"lock.shield", "security-high"},
    SymbolIcon{"magnifyingglass", "edit-find"},
    SymbolIcon{"minus.circle", "list-remove"},
    SymbolIcon{"minus.magnifyingglass", "zoom-out"},
    SymbolIcon{"network", "network-wired"},
    SymbolIcon{"paintpalette", "color-management"},
    SymbolIcon{"pause.circle", "media-playback-pause"},
    SymbolIcon{"pause.circle.fill", "media-playback-pause"},
    SymbolIcon{"pencil", "document-edit"},
    SymbolIcon{"pencil.tip", "draw-brush"},
    SymbolIcon{"pencil.tip.crop.circle.badge.arrow.forward", "document-edit"},
    SymbolIcon{"person.crop.rectangle.stack.fill", "user-identity"},
    SymbolIcon{"person.fill", "user"},
    SymbolIcon{"person.fill.viewfinder", "edit-image-face-detect"},
    SymbolIcon{"photo", "image-x-generic"},
    SymbolIcon{"photo.fill", "image-x-generic"},
    SymbolIcon{"photo.on.rectangle", "view-preview"},
    SymbolIcon{"photo.on.rectangle.angled", "view-preview"},
    SymbolIcon{"photo.stack", "folder-pictures"},
    SymbolIcon{"play.circle.fill", "media-playback-start"},
    SymbolIcon{"plus", "list-add"},
    SymbolIcon{"plus.circle.fill", "list-add"},
    SymbolIcon{"plus.magnifyingglass", "zoom-in"},
    SymbolIcon{"power", "system-shutdown"},
    SymbolIcon{"printer", "printer"},
    SymbolIcon{"qrcode.viewfinder", "view-barcode-qr"},
    SymbolIcon{"questionmark.circle", "question"},
    SymbolIcon{"rectangle.dashed", "select-rectangular"},
    SymbolIcon{"rectangle.dashed.and.paperclip", "dialog-layers"},
    SymbolIcon{"rectangle.portrait.and.arrow.right", "system-log-out"},
    SymbolIcon{"rectangle.split.1x2", "view-split-top-bottom"},
    SymbolIcon{"rectangle.split.2x1", "view-split-left-right"},
    SymbolIcon{"rectangle.stack", "view-list-icons"},
    SymbolIcon{"rectangle.stack.badge.minus", "edit-clear-list"},
    SymbolIcon{"server.rack", "network-server"},
    SymbolIcon{"shippingbox", "package"},
    SymbolIcon{"shippingbox.and.arrow.backward", "archive-extract"},
    SymbolIcon{"shippingbox.fill", "package"},
    SymbolIcon{"sidebar.left", "sidebar-expand-left"},
    SymbolIcon{"sidebar.right", "sidebar-expand-right"},
    SymbolIcon{"sidebar.squares.right", "sidebar-expand-right"},
    SymbolIcon{"slider.horizontal.3", "configure"},
    SymbolIcon{"square.and.arrow.down", "document-save"},
    SymbolIcon{"square.and.arrow.down.on.square.fill", "document-save-all"},
    SymbolIcon{"square.and.arrow.up", "document-share"},
    SymbolIcon{"square.grid.2x2", "view-grid"},
    SymbolIcon{"square.grid.3x3", "show-grid"},
    SymbolIcon{"square.on.square", "edit-copy"},
    SymbolIcon{"square.on.square.dashed", "edit-select-all"},
    SymbolIcon{"square.stack.3d.up", "dialog-layers"},
    SymbolIcon{"square.stack.3d.up.fill", "dialog-layers"},
    SymbolIcon{"sun.max", "brightness-high"},
    SymbolIcon{"tag.fill", "tag"},
    SymbolIcon{"textformat", "format-text-bold"},
    SymbolIcon{"thermometer.medium", "color-management"},
    SymbolIcon{"trash", "edit-delete"},
    SymbolIcon{"trash.fill", "edit-delete"},
    SymbolIcon{"tray", "mail-folder-inbox"},
    SymbolIcon{"tray.and.arrow.down", "mail-folder-inbox"},
    SymbolIcon{"tray.and.arrow.up", "mail-folder-outbox"},
    SymbolIcon{"tray.full", "mail-folder-inbox"},
    SymbolIcon{"video", "camera-video"},
    SymbolIcon{"video.fill", "camera-video"},
    SymbolIcon{"video.slash", "camera-off"},
    SymbolIcon{"viewfinder", "zoom-select"},
    SymbolIcon{"wand.and.stars", "tools-wizard"},
    SymbolIcon{"web.camera", "camera-web"},
    SymbolIcon{"wrench.and.screwdriver", "tools"},
    SymbolIcon{"xmark", "dialog-close"},
    SymbolIcon{"xmark.circle", "dialog-cancel"},
    SymbolIcon{"xmark.circle.fill", "edit-clear"},
    SymbolIcon{"xmark.octagon.fill", "dialog-error"},
};
// clang-format on

constexpr bool sortedAndUnique()
{
    // Starts at 1 because each entry is compared with the one before it; from 0 the index `i - 1`
    // would wrap round to a huge value. Neighbours are enough, since a strict order between each
    // pair carries over to the whole table.
    for (std::size_t i = 1; i < kTable.size(); ++i) {
        // The views make this a comparison of the characters; `<` on the bare `const char*`
        // members would compare addresses. Asking for strictly less also refuses a repeated
        // symbol, as equal names are not less than each other. A name sorts before its own
        // extensions: "arrow.up" comes before "arrow.up.doc".
        if (!(std::string_view(kTable[i - 1].symbol) < std::string_view(kTable[i].symbol)))
            return false;
    }
    return true;
}
// The search in `themeIconName` relies on this order: with an entry out of place, bisection could
// turn the wrong way and miss symbols that are in the table. Checking here turns such a slip into
// a failed build instead of a missing icon. Two symbols may still share one theme icon, as "trash"
// and "trash.fill" do; only the symbol has to be unique.
static_assert(sortedAndUnique(), "keep the symbol table sorted, one entry per symbol");

} // namespace

namespace SymbolIcons {

// Hands out a view of the table itself, not a copy. The table has static storage, so the span and
// the character pointers in its entries stay valid for the whole run of the program, and a caller
// may keep them.
std::span<const SymbolIcon> table()
{
    return kTable;
}

// Matches the full name, case included, with no falling back from a variant to its base:
// "trash.fill" is found because it has an entry of its own. An empty name matches no entry and
// gives none.
std::optional<QString> themeIconName(QStringView symbol)
{
    // The table holds 8-bit strings, so the UTF-16 name is converted once, before the search. The
    // bytes need a named variable: the string views below only point into them and would dangle if
    // the conversion were a temporary inside one of those expressions.
    const QByteArray key = symbol.toLatin1();
    // Finds the first entry whose symbol is not less than the name, in a number of steps that
    // grows with the logarithm of the table's size. The comparison has to order names just as
    // `sortedAndUnique` does. Passing the size along with the pointer spares a search for the
    // terminating zero.
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), std::string_view(key.constData(), key.size()),
        [](const SymbolIcon& entry, std::string_view name) { return std::string_view(entry.symbol) < name; });
    // A lower bound is only the place where the name would stand, so it must still be compared.
    // "arrow.left" lands on "arrow.triangle.2.circlepath" and gives none. "xmark.z" sorts after
    // the last entry and yields `end()`, which is why that test comes first: `end()` must not be
    // dereferenced.
    if (it == kTable.end() || std::string_view(it->symbol) != std::string_view(key.constData(), key.size()))
        return std::nullopt;
    // Makes a `QString` of its own from the entry's Latin-1 text, so the result does not depend on
    // the table or on `key`.
    return QString::fromLatin1(it->themeIcon);
}

// Does not consult the table or check that the resource exists: a name without an entry gets a
// path all the same.
QString fallbackResource(QStringView symbol)
{
    // The file is named after the symbol, not after its theme icon, so "trash" and "trash.fill"
    // have separate paths though both map to "edit-delete". The prefix and the suffix have to
    // agree with the names under which the build bundles the files.
    return QStringLiteral(":/symbols/") + symbol.toString() + QStringLiteral(".svg");
}

} // namespace SymbolIcons
