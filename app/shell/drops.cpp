// File drops: a drag that carries file URIs is taken from the web view
// before WebKit sees it (the page only gets nameless File objects) and
// handed to the page as "shell://file-drop" {type, paths}. Other drags go to
// WebKit as usual.
#include <string>
#include <vector>

#include "shell.h"

namespace dizoda {

namespace {

// The event name the page listens for; every drag notice and drop from this file is sent under it.
constexpr std::string_view kFileDropEvent = "shell://file-drop";

// Returns the first target offered by the drag that is a URI list, or GDK_NONE when the drag
// carries no files. The list of accepted targets is built once, on the first call, and kept for
// the life of the process.
GdkAtom uri_target(GtkWidget* widget, GdkDragContext* context) {
  static GtkTargetList* uris = [] {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(list, 0);
    return list;
  }();
  return gtk_drag_dest_find_target(widget, context, uris);
}

}  // namespace

// Sends {event, payload: {type, paths}} straight to the page; paths is empty for "enter", "over"
// and "leave".
void Shell::send_file_drop(std::string_view type, const std::vector<std::string>& paths) {
  link_->deliver({{"event", kFileDropEvent}, {"payload", {{"type", type}, {"paths", paths}}}});
}

void Shell::connect_drops() {
  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                  Shell* self) -> gboolean {
                     // A drag without URIs returns FALSE, so WebKit handles it as usual.
                     if (uri_target(widget, context) == GDK_NONE) return FALSE;
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     // The first motion of a file drag reports "enter" and each later one reports
                     // "over"; dragging_files_ tells them apart until the drag leaves or drops.
                     self->send_file_drop(self->dragging_files_ ? "over" : "enter", {});
                     self->dragging_files_ = true;
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, guint, Shell* self) {
                     // Only a drag that was claimed as a file drag is reported and kept from
                     // WebKit; other leaves go on to WebKit untouched.
                     if (!self->dragging_files_) return;
                     self->dragging_files_ = false;
                     self->send_file_drop("leave", {});
                     g_signal_stop_emission_by_name(widget, "drag-leave");
                   }),
                   this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                  Shell* self) -> gboolean {
                     GdkAtom target = uri_target(widget, context);
                     if (target == GDK_NONE) return FALSE;
                     // Marks the data request as ours, so drag-data-received can tell it from a
                     // data request WebKit makes for itself.
                     self->drop_requested_ = true;
                     gtk_drag_get_data(widget, context, target, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                  guint, guint time, Shell* self) {
                     // Data that this shell did not ask for goes to WebKit unchanged.
                     if (!self->drop_requested_) return;
                     self->drop_requested_ = false;
                     self->dragging_files_ = false;
                     std::vector<std::string> uris;
                     // Every URI from the selection is copied into the vector before the GLib list
                     // is freed; a selection without URIs gives an empty list of paths.
                     if (gchar** list = gtk_selection_data_get_uris(data)) {
                       for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
                       g_strfreev(list);
                     }
                     self->send_file_drop("drop", paths_from_uris(uris));
                     // The drop is reported as a successful copy (success TRUE, delete FALSE), and
                     // emission stops so that WebKit never handles the drop.
                     gtk_drag_finish(context, TRUE, FALSE, time);
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                   }),
                   this);
}

}  // namespace dizoda
