#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "declaration/declaration.h"
#include "declaration/declaration_thread.h"
#include "host/command_handler.h"
#include "host/large_stack_thread.h"
#include "host/panic.h"
#include "host/placeholder_service.h"
#include "host/test_hooks.h"
#include "shell/bridge/channel_service.h"
#include "shell/bridge/dispatcher.h"
#include "shell/bridge/event_listeners.h"
#include "shell/bridge/host.h"
#include "shell/bridge/resource_table.h"
#include "shell/platform/data_folder.h"
#include "shell/platform/dirs.h"
#include "shell/platform/env.h"
#include "shell/platform/linux/gtk_shell.h"
#include "shell/platform/linux/main_loop.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/runtime_dialog.h"
#include "shell/platform/linux/webkit_runtime_check.h"
#include "shell/platform/opener.h"
#include "shell/runtime/runtime.h"
#include "shell/services/app/app_service.h"
#include "shell/services/event/event_service.h"
#include "shell/services/fs/fs_service.h"
#include "shell/services/opener/opener_service.h"
#include "shell/services/path/path_service.h"
#include "shell/services/resources/resources_service.h"
#include "shell/services/store/store_service.h"
#include "shell/services/updater/updater_service.h"
#include "shell/services/webview/webview_service.h"

namespace host {

namespace {

constexpr const char* kDeclarationFailedLine =
    "the generated declaration panicked during its creation";
constexpr const char* kRunFailedPrefix = "error while running the application: ";

// Everything the running program keeps. Made once and never destroyed: the process ends while
// the main loop and the workers still hold parts of it.
struct Application {
    shell::Host host;
    shell::Dispatcher dispatcher;
    shell::EventListeners listeners;
    platform::gtk::WebViewPageSink page;
    shell::ListeningPageSink listening_page{page, listeners};
    std::optional<declaration::Declaration> declaration;
    std::unique_ptr<shell::Runtime> runtime;
    std::unique_ptr<shell::ResourceTable> resources;
    std::unique_ptr<platform::XdgDirs> dirs;
    std::unique_ptr<platform::RuntimeCheck> runtime_check;
    std::unique_ptr<platform::gtk::GtkShell> shell;

    explicit Application(std::string key)
        : dispatcher(host, std::move(key), platform::classify_page_origin) {}
};

// Gives the store service, which the clean-up before an installer starts asks to write.
shell::store::StoreService* register_host_services(shell::Dispatcher& d) {
    updater::UpdaterDeps updater_deps;
    if (auto ca = test_hooks::extra_ca_file()) updater_deps.extra_ca_file = *ca;
    if (auto bound = test_hooks::exchange_bound()) {
        updater_deps.exchange_bounds.window = *bound;
        updater_deps.exchange_bounds.head = *bound;
    }
    updater_deps.launcher = test_hooks::installer_launcher();
    d.add_service(std::make_unique<updater::UpdaterService>(std::move(updater_deps)));
    d.add_service(std::make_unique<services::FsService>());
    auto store = std::make_unique<shell::store::StoreService>();
    shell::store::StoreService* stores = store.get();
    d.add_service(std::move(store));
    d.add_service(std::make_unique<services::OpenerService>(
        std::make_shared<platform::GioOpener>(), /*link_handling=*/true));
    return stores;
}

void register_core_services(Application& app) {
    auto& d = app.dispatcher;
    d.add_service(std::make_unique<services::PathService>());
    d.add_service(std::make_unique<services::EventService>(app.listeners));
    d.add_service(std::make_unique<NamedEmptyService>("window"));
    d.add_service(std::make_unique<shell::WebviewService>(*app.shell));
    d.add_service(std::make_unique<services::AppService>());
    d.add_service(std::make_unique<services::ResourcesService>());
    d.add_service(std::make_unique<NamedEmptyService>("image"));
    d.add_service(std::make_unique<NamedEmptyService>("menu"));
    d.add_service(std::make_unique<shell::ChannelService>());
}

DeclarationBody declaration_body() {
    if (auto version = test_hooks::version_text()) {
        return [v = *version](declaration::AssetTableDescriptor assets) {
            return declaration::declaration_thread_main(
                [&] {
                    auto texts = declaration::shipped_declaration_texts();
                    texts.version = v;
                    return declaration::build_declaration_from(texts, assets);
                },
                std::cerr);
        };
    }
    return [](declaration::AssetTableDescriptor assets) {
        return declaration::declaration_thread_main(assets);
    };
}

ThreadStarter thread_starter() {
    if (auto error = test_hooks::thread_create_error())
        return [e = *error](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
            return e;
        };
    return pthread_create;
}

declaration::Declaration build_declaration_on_its_thread(declaration::AssetTableDescriptor assets) {
    auto outcome = build_on_large_stack(assets, declaration_body(), thread_starter());
    if (outcome) return std::move(*outcome);
    if (auto* not_started = std::get_if<ThreadNotStarted>(&outcome.error()))
        panic(thread_not_started_message(not_started->error));
    // The thread has written its own report; nothing on this thread is worth unwinding.
    std::cerr << kDeclarationFailedLine << std::endl;
    std::_Exit(kPanicExitCode);
}

}  // namespace

void run(std::vector<std::string> args) {
    // 1. The shell's configuration, with this process's bridge key.
    auto* app = new Application(shell::make_bridge_key());

    // 2-3. Host services in their order, then the program's own command handler.
    shell::store::StoreService* stores = register_host_services(app->dispatcher);
    app->dispatcher.set_command_handler(command_handler);

    // 4-5. The asset table's descriptor goes into the declaration thread; we wait for it.
    app->declaration.emplace(build_declaration_on_its_thread(declaration::embedded_asset_descriptor()));
    if (auto endpoint = test_hooks::update_endpoint())
        app->declaration->config.services["updater"]["endpoints"] =
            nlohmann::json::array({*endpoint});
    if (auto key = test_hooks::update_pubkey())
        app->declaration->config.services["updater"]["pubkey"] = *key;
    const declaration::Declaration& decl = *app->declaration;

    // 6. The declaration and the services make up the application.
    shell::Host& host = app->host;
    host.declaration = &decl;
    host.access = &decl.access_table;
    host.args = std::move(args);

    // 7. Before the runtime exists: the web-view loader reads the variable when it starts.
    const auto exe = platform::current_executable();
    if (auto applied = platform::apply_webview_runtime_folder(decl.config.bundle.webview_install, exe);
        !applied)
        panic(applied.error());

    // 8. The runtime, on the main thread.
    app->resources = std::make_unique<shell::ResourceTable>();
    app->dirs = std::make_unique<platform::XdgDirs>(decl.config.identifier, exe.value_or(""));
    if (test_hooks::runtime_missing())
        app->runtime_check = std::make_unique<platform::MissingRuntime>();
    else
        app->runtime_check = std::make_unique<platform::gtk::WebKitRuntimeCheck>();
    platform::gtk::ShellConfig config;
    config.declaration = &decl;
    config.dispatcher = &app->dispatcher;
    config.page = &app->page;
    config.listeners = &app->listeners;
    config.runtime_check = app->runtime_check.get();
    config.user_data_dir = app->dirs->resolve(platform::BaseDirectory::AppLocalData);
    config.answer_dialog_at_once = test_hooks::answer_dialog_at_once();
    auto created = platform::gtk::GtkShell::create(std::move(config));
    if (!created) panic(kRunFailedPrefix + created.error());
    app->shell = std::move(*created);
    // Before any window: in a folder that cannot take files, nothing the pupil types would last.
    // A missing runtime is told first, by its own dialog when the window is made.
    if (app->runtime_check->available_version()) {
        auto usable =
            platform::check_data_folder(app->dirs->resolve(platform::BaseDirectory::AppData));
        if (!usable) {
            platform::gtk::show_error_text_dialog(usable.error(),
                                                  test_hooks::answer_dialog_at_once());
            panic(usable.error());
        }
    }
    // The worker threads start only now: the shell changes the environment while it is made.
    app->runtime = std::make_unique<shell::Runtime>();

    host.runtime = app->runtime.get();
    host.resources = app->resources.get();
    host.page = &app->listening_page;
    host.dirs = app->dirs.get();
    host.post_main = platform::gtk::main_poster();
    shell::ResourceTable* resources = app->resources.get();
    // The open stores are the resources that hold something back. They write together, so that a
    // lock held by another process delays the installer by one wait, not one per store.
    host.cleanup = [stores] { stores->write_pending(); };
    host.exit_process = [](int code) {
        std::fflush(nullptr);
        ::_exit(code);
    };

    // 9-10. The shell's own services, then every service initialised in registration order.
    register_core_services(*app);
    try {
        app->dispatcher.init_services();
    } catch (const std::exception& e) {
        panic(kRunFailedPrefix + std::string(e.what()));
    }

    // 11. The loop owns the main thread until the last window is gone.
    if (auto ran = app->shell->run(); !ran) panic(ran.error());

    app->dispatcher.emit(shell::RunEvent{shell::RunEvent::Kind::Exit, {}});
    resources->clear();
    std::exit(0);
}

}  // namespace host
