#pragma once

/// Offers every photo grid to assistive technology as a list whose items are
/// its cells, named by their captions (or their place), the keyboard's cell
/// focused; installed once, by the first grid made.
void installPhotoGridAccessibility();
