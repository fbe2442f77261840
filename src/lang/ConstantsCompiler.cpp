// Build tool: turns the readable constant list (name=text lines, UTF-8, "#"
// comments) into a C++ source holding the binary constant table, so that the
// program reads its built-in texts through the same reader as any table.
#include "CodePage.h"
#include "ConstantsStream.h"

#include <fstream>
#include <iostream>
#include <sstream>

using namespace sentrovel;

namespace {

LanguageConstants readList(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    LanguageConstants constants;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error(std::string(path) + ":" + std::to_string(number) + ": no \"=\"");
        try {
            constants.add(line.substr(0, equals), utf8ToUtf16(line.substr(equals + 1)));
        } catch (const TranslationError& error) {
            throw std::runtime_error(std::string(path) + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return constants;
}

std::string cppSource(const std::vector<std::uint8_t>& bytes) {
    std::ostringstream out;
    out << "// Generated from DefaultConstants.txt by the constants compiler; do not edit.\n"
        << "#include \"lang/BuiltInConstants.h\"\n\nnamespace sentrovel {\n\nnamespace {\n"
        << "constexpr std::uint8_t table[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ',';
    out << "\n};\n} // namespace\n\n"
        << "std::span<const std::uint8_t> builtInConstantsResource() { return table; }\n\n"
        << "} // namespace sentrovel\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: " << argv[0] << " <constant list> <output .cpp>\n";
        return 2;
    }
    try {
        const std::string source = cppSource(writeConstantsStream(readList(argv[1])));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush())
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "constants compiler: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
