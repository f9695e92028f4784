#pragma once

// The process-wide content scale factor: pixels = points x factor. It is 1
// until the director changes it; nodes, cameras, textures and labels read it
// directly, and the director is the one that writes it.
float ccContentScaleFactor();
void ccSetContentScaleFactor(float factor);
