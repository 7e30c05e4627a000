#pragma once

#include <QByteArray>

/// Fresh memory of a camera's photo costs thousands of page faults as it is first written;
/// with huge pages the kernel maps it in far fewer. Asks for them over the whole 2 MB pages
/// inside `buffer`; only advice: where they are off, nothing changes.
void preferHugePages(QByteArray& buffer);
