#include "emulator/cli/resource_module.h"

#include <CLI/CLI.hpp>

namespace korvane {

std::filesystem::path defaultResourcePath(const std::filesystem::path &module) {
#if defined(_WIN32)
  return module; // the module itself carries its resources
#elif defined(KORVANE_RESOURCE_MODULE)
  (void)module;
  return (programFolder() / KORVANE_RESOURCE_MODULE).lexically_normal();
#else
  (void)module;
  return {};
#endif
}

std::filesystem::path resourcePath(const std::optional<std::filesystem::path> &resources,
                                   const std::filesystem::path &module) {
  return resources.value_or(defaultResourcePath(module));
}

void addResourcesOption(CLI::App &command, std::optional<std::filesystem::path> &resources) {
#if defined(_WIN32)
  const std::string shown = "the module itself";
#else
  const std::filesystem::path windowsBuild = defaultResourcePath({});
  const std::string shown = windowsBuild.empty() ? "none" : windowsBuild.string();
#endif
  command.add_option("--resources", resources, "the Windows Korvane.dll to take the bitmaps from")
      ->type_name("PATH")
      ->default_str(shown);
}

void addGaugesOption(CLI::App &command, std::optional<std::filesystem::path> &gauges) {
  command
      .add_option("--gauges", gauges,
                  "a folder of XML gauge folders for Folder!Gauge lines (DIR/FOLDER/GAUGE.xml)")
      ->type_name("DIR")
      ->default_str("the panel's folder, then the module's folder")
      ->check(CLI::Validator(
          [](const std::string &text) -> std::string {
            std::error_code error;
            const auto status = std::filesystem::status(text, error);
            if (std::filesystem::is_directory(status))
              return "";
            return text + ": " +
                   (std::filesystem::exists(status)          ? "is not a folder"
                    : status.type() == std::filesystem::file_type::not_found ? "no such folder"
                                                             : error.message());
          },
          ""));
}

Expected<std::unique_ptr<ModuleResources>, CommandError>
openResources(const std::optional<std::filesystem::path> &resources,
              const std::filesystem::path &module) {
  const std::filesystem::path path = resourcePath(resources, module);
  if (path.empty())
    return programError(ErrorKind::Usage, "no Windows module to take the bitmaps from: "
                                          "pass --resources PATH/Korvane.dll");
  auto opened = ModuleResources::open(path.string());
  if (!opened)
    return programError(ErrorKind::Usage, opened.error().text);
  return std::move(*opened);
}

} // namespace korvane
