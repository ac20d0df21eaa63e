#include "ArgumentHints.h"

#include <algorithm>
#include <cctype>

namespace linemender::check {
namespace {

constexpr char kCommand[] = "check";

bool IsOptionWithValue(const std::string& argument) {
    return argument == "--dir" || argument == "--prop" || argument == "--hidden";
}

bool EndsWithPackageExtension(const std::string& text) {
    if (text.size() < 4) return false;
    std::string tail = text.substr(text.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".msi";
}

// KEY=FOLDER: a name without a path separator, then '='.
bool LooksLikeFolderAssignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    return equals != std::string::npos && equals != 0 && text.find_first_of("\\/:") > equals &&
           !EndsWithPackageExtension(text);
}

std::string DirValueHint(const std::string& value) {
    if (value.find('=') != std::string::npos) return "";
    if (EndsWithPackageExtension(value)) {
        return "--dir takes KEY=FOLDER, a sample folder; the package " + value + " is given without an option";
    }
    return "--dir takes KEY=FOLDER, not \"" + value + "\": the directory key the folder stands for comes first";
}

std::string PositionalsHint(const std::vector<std::string>& positionals) {
    for (const std::string& positional : positionals) {
        if (LooksLikeFolderAssignment(positional)) {
            return positional + " is a sample folder: give it as --dir " + positional;
        }
    }
    if (positionals.size() > 1) {
        return "check takes one package, " + positionals[0] + "; a sample folder is given as --dir KEY=FOLDER";
    }
    return "";
}

}  // namespace

std::string MisplacedArgument(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return "";
    if (arguments[0] != kCommand) {
        const bool later = std::find(arguments.begin(), arguments.end(), kCommand) != arguments.end();
        return later ? "the command comes first: linemend check PACKAGE [--dir KEY=FOLDER ...]" : "";
    }
    std::vector<std::string> positionals;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsOptionWithValue(argument) && i + 1 < arguments.size()) {
            const std::string hint = argument == "--dir" ? DirValueHint(arguments[i + 1]) : "";
            if (!hint.empty()) return hint;
            ++i;
        } else if (argument.rfind("-", 0) != 0) {
            positionals.push_back(argument);
        }
    }
    return PositionalsHint(positionals);
}

}  // namespace linemender::check
