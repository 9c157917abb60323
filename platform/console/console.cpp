/*
 * Reads one key, folding a 0 or 0xE0 prefix and its scan code into scan * 256.
 */
#include "platform/console/console.h"

namespace talvor::console {

int read_folded_key(Console& console) {
    int key = console.get_key();
    if (key == 0 || key == 0xE0) return console.get_key() * 256;
    return key;
}

}  // namespace talvor::console
