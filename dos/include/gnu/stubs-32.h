/* The C library's list of unimplemented functions for a 32-bit target.
   The DOS build has no C library, so the list is empty; the C++ headers
   we use freestanding only need the file to exist. */
