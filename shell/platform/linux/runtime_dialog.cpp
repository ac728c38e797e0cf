/*
 * Builds and runs modal GTK error dialogs for a failed start, either from markup that holds a link
 * or from plain text that is escaped first. Links in the dialog's labels open through the
 * desktop's default handler. When asked, the dialog writes its title and visible text to stderr
 * once it is mapped, then answers itself. Each call blocks until a response comes, then destroys
 * the dialog.
 */
#include "shell/platform/linux/runtime_dialog.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace platform::gtk {

std::string missing_runtime_markup() {
    const std::string url = kRuntimeDownloadUrl;
    return "Could not find the WebView2 Runtime.\n\n"
           "Make sure it is installed or download it from <a href=\"" + url + "\">" + url +
           "</a>\n\n"
           "The runtime may be installed for another user account only.";
}

namespace {

// What a test sees of a dialog that nobody reads: its title and its text.
void report_shown(GtkWidget* dialog) {
    std::fprintf(stderr, "dialog shown: %s\n", gtk_window_get_title(GTK_WINDOW(dialog)));
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* c = children; c; c = c->next) {
        // Only visible labels are printed, so a label that GTK keeps hidden adds no line.
        if (GTK_IS_LABEL(c->data) && gtk_widget_get_visible(GTK_WIDGET(c->data)))
            std::fprintf(stderr, "dialog text: %s\n", gtk_label_get_text(GTK_LABEL(c->data)));
    }
    // The list is new, but the widgets in it are not owned by it, so only the list is freed.
    g_list_free(children);
}

void show_error_dialog(const std::string& markup, bool answer_at_once) {
    // The format is null; the text goes in through set_markup below, so its <a> tag becomes a link
    // rather than literal text.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, nullptr);
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Error");
    // The link goes to the system's handler for web addresses, like any link the program opens.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* c = children; c; c = c->next) {
        if (!GTK_IS_LABEL(c->data)) continue;
        g_signal_connect(c->data, "activate-link",
                         G_CALLBACK(+[](GtkLabel*, const gchar* uri, gpointer) -> gboolean {
                             g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
                             // Returning TRUE marks the link as handled, so GTK's own handler does
                             // not open it a second time.
                             return TRUE;
                         }),
                         nullptr);
    }
    g_list_free(children);
    if (answer_at_once) {
        g_signal_connect(dialog, "map", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             report_shown(w);
                             // The response is deferred to an idle callback, so it arrives once
                             // gtk_dialog_run's loop is running rather than in the middle of
                             // showing the dialog.
                             g_idle_add(
                                 [](gpointer d) -> gboolean {
                                     gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
                                     return G_SOURCE_REMOVE;
                                 },
                                 w);
                         }),
                         nullptr);
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    // gtk_dialog_run leaves the dialog alive, so it is destroyed here after any response.
    gtk_widget_destroy(dialog);
}

}  // namespace

void show_missing_runtime_dialog(bool answer_at_once) {
    show_error_dialog(missing_runtime_markup(), answer_at_once);
}

void show_error_text_dialog(std::string_view text, bool answer_at_once) {
    gchar* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    const std::string copy = markup;
    // The escaped text is newly allocated; it is copied into a std::string before it is freed.
    g_free(markup);
    show_error_dialog(copy, answer_at_once);
}

}  // namespace platform::gtk
