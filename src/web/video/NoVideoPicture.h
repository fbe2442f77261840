#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sentrovel {

// The picture a viewer sees while a site's camera sends nothing ("No video from this camera"), in
// the language of the pages: "novideo-" + the language's tag + ".jpg" of the HTML folder where that
// language has one, else "novideo.jpg", the built-in language's. The words are drawn into the
// installation's files ahead (tools/novideo-images/draw): drawing text here would need fonts and a
// GUI application, which the engine running as a service has not. Empty when neither file is there.
std::string noVideoPicture(const std::filesystem::path& htmlFolder, std::string_view languageTag);

} // namespace sentrovel
