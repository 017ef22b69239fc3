// The permission list and the services' operation tables name the same operations: an admitted
// operation that no service answers, or an answered one the list cannot name, is a mistake made
// in one of the two places.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "manifest/manifest.hpp"
#include "shell/event_hub.hpp"
#include "shell/fake/fake_page_windows.hpp"
#include "shell/permissions.hpp"
#include "shell/services/core_services.hpp"
#include "shell/services/global_shortcut_service.hpp"
#include "shell/services/offered/offered_services.hpp"
#include "shell/services/services.hpp"

namespace kestro {
namespace {

class ServiceOperationsTest : public ::testing::Test {
 protected:
  ServiceOperationsTest() {
    auto windows = std::make_shared<FakePageWindows>();
    auto images = std::make_shared<ImageStore>(ImageLimits{});
    auto menus = std::make_shared<PageMenus>(MenuPorts{}, images);
    services.push_back(make_app_info_service("test shell", hub));
    services.push_back(make_event_service(hub));
    services.push_back(make_path_service([](std::string) { return DirectoryEnvironment{}; }));
    services.push_back(make_window_service(windows));
    services.push_back(make_webview_service(windows));
    services.push_back(make_image_service(
        [](std::string_view, std::uint64_t) -> Result<RgbaImage> { return make_error("none"); },
        images));
    services.push_back(make_menu_service(menus));
    services.push_back(make_tray_service(
        [](AppHandle&, TrayIconSetup) -> std::unique_ptr<TrayIcon> { return nullptr; }, menus));
    services.push_back(make_resources_service([] { return std::vector<ResourceHolder*>{}; }));
    services.push_back(
        make_opener_service([](const std::vector<std::string>&) { return success(); }));
    services.push_back(make_updater_service(UpdaterOptions{}));
    services.push_back(make_process_service(std::make_shared<RelaunchRequest>()));
    services.push_back(std::make_unique<GlobalShortcutService>(
        [](AppHandle&, const ShortcutEvent&) {}, nullptr,
        [](std::string_view) -> std::optional<ArmedHotkey> { return std::nullopt; }));
    services.push_back(make_clipboard_service());
    services.push_back(make_http_service());
    services.push_back(make_autostart_service(AutostartPlace{"/nonexistent", "/bin/true"}, {}));
  }

  // Every service's operations, by the service's name.
  std::map<std::string, std::vector<std::string>> operations_by_service() const {
    std::map<std::string, std::vector<std::string>> by_service;
    for (const auto& service : services) {
      auto& names = by_service[std::string(service->name())];
      for (std::string_view name : service->operations()) names.emplace_back(name);
    }
    return by_service;
  }

  EventHub hub{[](const std::string&, const std::string&, const std::string&) {}};
  std::vector<std::unique_ptr<ShellService>> services;
  const PermissionList list = permission_list();
};

TEST_F(ServiceOperationsTest, EveryOperationIsNamedOnceUnderItsOwnService) {
  for (const auto& [service, names] : operations_by_service()) {
    SCOPED_TRACE(service);
    std::set<std::string> seen;
    for (const std::string& name : names) {
      EXPECT_EQ(service_of(name), service) << name;
      EXPECT_TRUE(seen.insert(name).second) << name << " is named twice";
    }
  }
}

TEST_F(ServiceOperationsTest, EveryAdmittedOperationIsAnsweredByItsService) {
  const auto by_service = operations_by_service();
  for (const auto& [operation, entries] : list.allowed) {
    const auto service = by_service.find(std::string(service_of(operation)));
    ASSERT_NE(service, by_service.end()) << operation << ": no such service";
    EXPECT_NE(std::find(service->second.begin(), service->second.end(), operation),
              service->second.end())
        << operation << " is admitted but its service has no such operation";
  }
}

TEST_F(ServiceOperationsTest, EveryAnsweredOperationHasItsPermissions) {
  std::map<std::string, std::set<std::string>> permissions;
  for (const PermissionCatalogueEntry& entry : list.catalogue) {
    permissions[entry.service].insert(entry.permissions.begin(), entry.permissions.end());
  }
  for (const auto& [service, names] : operations_by_service()) {
    for (const std::string& operation : names) {
      const std::string name = operation.substr(service.size() + 1);
      const auto& defined = permissions[service];
      EXPECT_TRUE(defined.contains("allow-" + name)) << operation << " has no allow permission";
      EXPECT_TRUE(defined.contains("deny-" + name)) << operation << " has no deny permission";
    }
  }
}

}  // namespace
}  // namespace kestro
