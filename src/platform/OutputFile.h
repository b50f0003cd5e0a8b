#pragma once

// What a program checks before it writes a file of its own under a name.

// Null when path may be replaced by an output file: it does not exist, or it is a regular
// file. Otherwise what stands there, as "a device, not a regular file": a device, a FIFO, a
// folder, a socket or a symbolic link is never replaced (a rename over it would swap out a
// device node, or silently turn a link into a file), and a FIFO is never opened (it would block).
const char* outputFileProblem(const char* path);

// Makes a write past the file size limit (ulimit -f) fail with EFBIG, so that the writer
// reports it and removes its temporary, instead of the process dying of SIGXFSZ.
void failWritesPastSizeLimit();
