// The web app's icons, drawn like the desktop's from the game's own screen: the favicon, the
// icons of 192 and 512 pixels that a browser puts on a home screen, and a maskable one that
// keeps the picture inside the circle every launcher's mask leaves whole.
#pragma once

#include <filesystem>

// Writes favicon.png, icon-192.png, icon-512.png and icon-maskable-512.png into `directory`.
// False, with a message on the standard error, when one cannot be written.
bool writeWebIcons(const std::filesystem::path& directory);
