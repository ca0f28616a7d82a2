#pragma once
// Puts the whole test process in a network namespace of its own with only loopback
// up, so that servers can listen on fixed ports (the launcher's FTP port is 21) and
// nothing can leave the machine. Must run before any thread starts: call it from a
// static initialiser. False when the namespace could not be made (not root).

bool EnterPrivateNetwork();
