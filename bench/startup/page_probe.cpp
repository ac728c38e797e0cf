// A GTK module the benchmark runner loads into a contestant through GTK_MODULES, so the planner
// and the bare web-view program are measured by the same code and neither carries bench hooks.
//
// VELQUIST_PROBE_OUT     file that receives "mark <epoch ms>" and "result <json>" lines
// VELQUIST_PROBE_MARK    "first-script" (document start) or a CSS selector: the mark is taken
//                        two animation frames after an element matching it exists
// VELQUIST_PROBE_PRELUDE file holding a script injected at document start before the mark
// VELQUIST_PROBE_SCRIPT  file holding the body of an async function run in the page after the
//                        mark; its value (JSON text) is written out and the window is closed
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_line(const std::string& line) {
    const char* out = std::getenv("VELQUIST_PROBE_OUT");
    if (!out) return;
    if (FILE* f = std::fopen(out, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string js_string(const std::string& s) {
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string mark_script(const std::string& mark) {
    const std::string post =
        "window.webkit.messageHandlers.velquistProbe.postMessage("
        "performance.timeOrigin + performance.now());";
    if (mark == "first-script") return post;
    return "(function(){const sel=" + js_string(mark) +
           ";const done=()=>requestAnimationFrame(()=>requestAnimationFrame(()=>{" + post +
           "}));const look=()=>{if(document.querySelector(sel)){done();return true;}return false;};"
           "const watch=()=>{if(look())return;const o=new MutationObserver(()=>{if(look())"
           "o.disconnect();});o.observe(document,{childList:true,subtree:true});};watch();})();";
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) {
        write_line(std::string("error ") + error->message);
        g_error_free(error);
    } else {
        char* text = jsc_value_to_string(value);
        write_line(std::string("result ") + text);
        g_free(text);
        g_object_unref(value);
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    char buf[64];
    std::snprintf(buf, sizeof buf, "mark %.3f", jsc_value_to_double(value));
    write_line(buf);
    static bool ran = false;
    const char* script = std::getenv("VELQUIST_PROBE_SCRIPT");
    if (!script || ran) return;
    ran = true;
    // The function's value is handed back as JSON text so any result shape survives.
    const std::string source = "return JSON.stringify(await (async () => {" + read_file(script) + "})());";
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), source.c_str(), -1,
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   on_script_done, nullptr);
}

gboolean on_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
    if (!WEBKIT_IS_WEB_VIEW(widget) || g_object_get_data(widget, "velquist-probe")) return TRUE;
    g_object_set_data(widget, "velquist-probe", GINT_TO_POINTER(1));
    WebKitUserContentManager* content =
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget));
    webkit_user_content_manager_register_script_message_handler(content, "velquistProbe");
    g_signal_connect(content, "script-message-received::velquistProbe", G_CALLBACK(on_mark),
                     widget);
    const char* mark = std::getenv("VELQUIST_PROBE_MARK");
    std::string source = mark_script(mark ? mark : "first-script");
    if (const char* prelude = std::getenv("VELQUIST_PROBE_PRELUDE")) source = read_file(prelude) + "\n" + source;
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    // The web and network processes inherit the environment; only this process is probed.
    g_unsetenv("GTK_MODULES");
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_type_ensure(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr,
                               nullptr);
}
