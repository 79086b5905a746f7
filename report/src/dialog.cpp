/*
 * Builds and runs the tool's GTK window: a read-only notice, a button that asks for a save path
 * and then builds the report from LinuxMachineFacts and writes it, a close button also bound to
 * Escape, and an about box reached from a header-bar menu. One Dialog value lives on runDialog's
 * stack for the whole main loop, and every signal handler gets its address, so its widgets and
 * smoke flags are state they all share. In a smoke run, the window's first map arms a timer that
 * opens the about box, which answers itself after a short delay, and then presses close. A second
 * timer and a process alarm bound the run if that never happens. Destroying the window quits the
 * main loop, and runDialog then turns the smoke flags into the exit code.
 */
#include "dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "icon.h"
#include "linux_machine_facts.h"
#include "report.h"

namespace syslens {

namespace {

constexpr char kWindowTitle[] = "ログ取得アプリケーション";
constexpr char kNotice[] =
    "メーカーからの指示がない限り\r\n\r\nアプリケーションの操作を\r\n\r\n行わないで下さい。";
constexpr char kGenerateLabel[] = "ログ生成";
constexpr char kCloseLabel[] = "閉じる";
// GTK marks the mnemonic with an underscore where the window menu text uses an ampersand.
constexpr char kAboutMenuLabel[] = "Syslens のﾊﾞｰｼﾞｮﾝ情報(_A)...";
constexpr char kAboutTitle[] = "Syslensのﾊﾞｰｼﾞｮﾝ情報";
constexpr char kVersionText[] = "Syslens Version 1.2";
constexpr char kDoneText[] = "ログを生成しました。";
constexpr char kBoxTitle[] = "Syslens";
constexpr char kSaveTitle[] = "名前を付けて保存";
constexpr char kDefaultFileName[] = "log.txt";
constexpr char kDefaultExtension[] = ".txt";
constexpr char kFilterName[] = "txt(*.txt)";
constexpr char kFilterPattern[] = "*.txt";
constexpr char kReplaceQuestion[] = "%s は既に存在します。\n置き換えますか?";

// A smoke run that has not finished this long after its close time has failed.
constexpr int kSmokeGraceMs = 20000;
// Delay before the smoke run answers the about box it opened.
constexpr int kSmokeAboutMs = 200;

// Shared by all handlers through the pointer they were connected with, so it must stay at one
// address until gtk_main returns. A negative smokeCloseAfterMs means an ordinary interactive run.
// The smoke flags are set from timer callbacks and read only after the loop has ended.
struct Dialog {
  GtkWidget* window = nullptr;
  GtkWidget* closeButton = nullptr;
  GtkWidget* aboutItem = nullptr;
  int smokeCloseAfterMs = -1;
  bool smokeStarted = false;
  bool smokeSawWindow = false;
  bool smokeSawAbout = false;
  bool smokeTimedOut = false;
};

// Lives on showAbout's stack while gtk_dialog_run nests the main loop. source holds the pending
// timeout id so showAbout can remove it if the box closed some other way. answerAboutForSmoke
// zeroes it once it has fired, so it is not removed a second time.
struct SmokeAnswer {
  Dialog* dialog;
  GtkWidget* box;
  guint source;
};

gboolean answerAboutForSmoke(gpointer data) {
  auto* answer = static_cast<SmokeAnswer*>(data);
  answer->source = 0;
  // Records whether the box was really on screen before answering OK, which ends showAbout's
  // gtk_dialog_run.
  answer->dialog->smokeSawAbout = gtk_widget_get_mapped(answer->box);
  gtk_dialog_response(GTK_DIALOG(answer->box), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

// Runs the about box modally in a nested main loop. Activating the menu item, including from
// runSmokeClose, returns only after the box has been answered and destroyed.
void showAbout(GtkMenuItem*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  GtkWidget* box =
      gtk_dialog_new_with_buttons(kAboutTitle, GTK_WINDOW(dialog->window),
                                  GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                  "OK", GTK_RESPONSE_OK, nullptr);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(row), 16);
  GdkPixbuf* icon = drawProgramIcon(32);
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
  // The image widget keeps its own reference to the pixbuf, so the one drawProgramIcon handed over
  // is released here.
  g_object_unref(icon);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(kVersionText), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);
  gtk_widget_show_all(row);

  SmokeAnswer answer{dialog, box, 0};
  if (dialog->smokeCloseAfterMs >= 0) {
    answer.source = g_timeout_add(kSmokeAboutMs, answerAboutForSmoke, &answer);
  }
  gtk_dialog_run(GTK_DIALOG(box));
  // If the box was answered before the timer fired, the timer is removed here; otherwise it would
  // later write through a pointer into a stack frame that no longer exists.
  if (answer.source != 0) g_source_remove(answer.source);
  gtk_widget_destroy(box);
}

// Only the Yes button gives true; closing the box or pressing Escape gives some other response and
// counts as no.
bool askYesNo(GtkWindow* parent, const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(box), "いいえ(_N)", GTK_RESPONSE_NO, "はい(_Y)",
                         GTK_RESPONSE_YES, nullptr);
  // Replacing a file is never the default answer.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  gtk_window_set_title(GTK_WINDOW(box), kBoxTitle);
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response == GTK_RESPONSE_YES;
}

// The save dialog's answer: a path, or empty when the user cancelled. A name typed without an
// extension gets the default one; since the file chooser confirmed only the typed name, the
// extended name is confirmed here before it replaces anything.
std::string askReportPath(GtkWindow* parent) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(kSaveTitle, parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   "キャンセル(_C)", GTK_RESPONSE_CANCEL,
                                                   "保存(_S)", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), kDefaultFileName);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, kFilterName);
  gtk_file_filter_add_pattern(filter, kFilterPattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);

  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // The chooser can return no file name even after Save; the path then stays empty and the click
    // is treated like a cancel.
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(chooser);
  if (path.empty()) return path;

  // Only the last path component is checked for a dot, so a dot in a folder name does not count.
  // For example, "/home/a.b/log" becomes "/home/a.b/log.txt", while "report.csv" is returned
  // unchanged.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.find('.') != std::string::npos) return path;
  path += kDefaultExtension;
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    char* shown = g_filename_display_basename(path.c_str());
    char* question = g_strdup_printf(kReplaceQuestion, shown);
    const bool replace = askYesNo(parent, question);
    g_free(question);
    g_free(shown);
    // Answering no drops the whole save rather than reopening the chooser.
    if (!replace) return {};
  }
  return path;
}

// An empty path means the user cancelled or refused a replacement. The machine facts are gathered
// only after a path is chosen, and they are gathered again on each click.
void generateReport(GtkButton*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  GtkWindow* parent = GTK_WINDOW(dialog->window);
  const std::string path = askReportPath(parent);
  if (path.empty()) return;
  const LinuxMachineFacts facts;
  // A report that could not be written completely ends the action as silently as a file that
  // could not be created: only a whole report earns the confirmation.
  if (!writeReportFile(path, buildReport(facts), nullptr)) return;
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", kDoneText);
  gtk_window_set_title(GTK_WINDOW(box), kBoxTitle);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void closeProgram(GtkButton*, gpointer data) {
  // The window's destroy handler quits gtk_main. The Dialog itself is not freed here, because it
  // belongs to runDialog's stack.
  gtk_widget_destroy(static_cast<Dialog*>(data)->window);
}

// Escape answers the dialog as its cancel button, which here is "閉じる".
gboolean closeOnEscape(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Returning FALSE lets the window handle every other key as usual. Returning TRUE keeps Escape
  // from going any further.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_button_clicked(GTK_BUTTON(static_cast<Dialog*>(data)->closeButton));
  return TRUE;
}

// Runs once, smokeCloseAfterMs after the first map. It records whether the window was mapped, then
// opens the about box, which blocks here until its own timer answers it. Only after that does it
// press close, which ends gtk_main.
gboolean runSmokeClose(gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->smokeSawWindow = gtk_widget_get_mapped(dialog->window);
  gtk_menu_item_activate(GTK_MENU_ITEM(dialog->aboutItem));
  gtk_button_clicked(GTK_BUTTON(dialog->closeButton));
  return G_SOURCE_REMOVE;
}

// The window can be mapped more than once, for example when it is hidden and shown again.
// smokeStarted makes sure only one close timer is armed. Returning FALSE lets other handlers still
// see the event.
gboolean startSmokeClose(GtkWidget*, GdkEvent*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  if (!dialog->smokeStarted) {
    dialog->smokeStarted = true;
    g_timeout_add(dialog->smokeCloseAfterMs, runSmokeClose, dialog);
  }
  return FALSE;
}

// Fires smokeCloseAfterMs plus kSmokeGraceMs after startup if the loop is still running. Quitting
// with smokeTimedOut set makes runDialog report the timeout and return 1.
gboolean abandonSmoke(gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->smokeTimedOut = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// The about item is stored in the Dialog so that runSmokeClose can activate it without the menu
// ever being opened.
GtkWidget* makeWindowMenuButton(Dialog& dialog) {
  GtkWidget* menu = gtk_menu_new();
  dialog.aboutItem = gtk_menu_item_new_with_mnemonic(kAboutMenuLabel);
  g_signal_connect(dialog.aboutItem, "activate", G_CALLBACK(showAbout), &dialog);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), dialog.aboutItem);
  gtk_widget_show_all(menu);

  GtkWidget* button = gtk_menu_button_new();
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
  return button;
}

void buildWindow(Dialog& dialog) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog.window = window;
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Every way the window goes away, whether closeProgram, Escape or the header-bar close button,
  // ends gtk_main through this handler.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(closeOnEscape), &dialog);

  // The header bar stands in for the window menu, which GTK does not let a program extend.
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), kWindowTitle);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header), makeWindowMenuButton(dialog));
  gtk_window_set_titlebar(GTK_WINDOW(window), header);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(column), 12);
  gtk_container_add(GTK_CONTAINER(window), column);

  GtkWidget* notice = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(notice), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(notice), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(notice), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(notice), 8);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(notice), 8);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(notice), 8);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(notice)), kNotice, -1);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  // Sets a minimum of 300 by 130 pixels. Horizontal scrolling is off, so the notice wraps, and a
  // vertical bar appears only when the text is taller than the view.
  gtk_widget_set_size_request(scroller, 300, 130);
  gtk_container_add(GTK_CONTAINER(scroller), notice);
  gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 8);
  GtkWidget* generate = gtk_button_new_with_label(kGenerateLabel);
  dialog.closeButton = gtk_button_new_with_label(kCloseLabel);
  g_signal_connect(generate, "clicked", G_CALLBACK(generateReport), &dialog);
  g_signal_connect(dialog.closeButton, "clicked", G_CALLBACK(closeProgram), &dialog);
  gtk_container_add(GTK_CONTAINER(buttons), generate);
  gtk_container_add(GTK_CONTAINER(buttons), dialog.closeButton);
  gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);

  // With generate as both the default widget and the focus, pressing Enter starts a report.
  gtk_widget_set_can_default(generate, TRUE);
  gtk_widget_grab_default(generate);
  gtk_widget_grab_focus(generate);
}

// Each window created afterwards gets these pictures as its icon at several sizes. GTK keeps its
// own references, so the list and the pixbufs drawn here are released.
void setProgramIcons() {
  GList* icons = nullptr;
  for (int size : {16, 24, 32, 48, 64}) icons = g_list_append(icons, drawProgramIcon(size));
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

int runDialog(int argc, char** argv, const DialogOptions& options) {
  // GTK may take its own options out of argc and argv. Without a display the function returns 3
  // before any window exists.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "syslens: cannot open the display\n");
    return 3;
  }
  setProgramIcons();

  Dialog dialog;
  dialog.smokeCloseAfterMs = options.smokeCloseAfterMs;
  buildWindow(dialog);
  if (options.smokeCloseAfterMs >= 0) {
    // Last resort should the main loop itself stall: the process ends on its own.
    alarm(static_cast<unsigned>(options.smokeCloseAfterMs / 1000 + kSmokeGraceMs / 1000 + 10));
    g_signal_connect(dialog.window, "map-event", G_CALLBACK(startSmokeClose), &dialog);
    // Counted from startup, not from the first map, so a window that never appears still ends the
    // run.
    g_timeout_add(options.smokeCloseAfterMs + kSmokeGraceMs, abandonSmoke, &dialog);
  }
  gtk_widget_show_all(dialog.window);
  gtk_main();

  // An interactive run exits 0 whether or not a report was saved.
  if (options.smokeCloseAfterMs < 0) return 0;
  if (dialog.smokeTimedOut) {
    std::fprintf(stderr, "syslens: the dialog did not close in time\n");
    return 1;
  }
  // The message names the missing window: "the dialog was not shown" when the main window was
  // never seen as mapped, otherwise "the dialog's about box was not shown".
  if (!dialog.smokeSawWindow || !dialog.smokeSawAbout) {
    std::fprintf(stderr, "syslens: the dialog%s was not shown\n",
                 dialog.smokeSawWindow ? "'s about box" : "");
    return 1;
  }
  std::printf("syslens: dialog and about box shown and closed\n");
  return 0;
}

}  // namespace syslens
