// Compiled by no one: a bundled test program's own target needs a source.
