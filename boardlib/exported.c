/* The shared libraries are made of the static pieces linked whole; this
 * file only gives each library an object of its own. */
#include "talvor.h"

int talvor_library_revision(void) { return TALVOR_Rev; }
