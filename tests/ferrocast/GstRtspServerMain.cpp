// An independent RTSP server for the interoperability tests, built from the GStreamer RTSP
// server library: serves a raw H.264 file at /mpeg4/ch01/main/av_stream on 127.0.0.1, port
// chosen by the system. Prints "PORT <n>" on its standard output once it listens, and runs
// until its standard input closes or it gets SIGTERM.
//
//   ferro_gst_rtsp_server <file.264> [none|basic|digest <user> <password>]
#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstring>
#include <string>

// GLib allocates its first table of interned strings (16 KiB) in its load-time initialiser and,
// when the media framework's registrations outgrow it, moves to a larger table and drops the
// first one on purpose (readers that hold no lock may still be using it). That block is the
// only leak the leak check finds in this process; it is not ours and is suppressed, by module,
// since the library carries no symbols for its inner functions.
extern "C" const char *__lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

gboolean Quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop *>(loop));
    return G_SOURCE_REMOVE;
}

gboolean StdinEvent(gint, GIOCondition, gpointer loop) {
    char buf[64];
    if (read(0, buf, sizeof buf) <= 0) {
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3 && argc != 5) {
        fprintf(stderr, "usage: %s <file.264> [none|basic|digest <user> <password>]\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    const std::string mode = argc >= 3 ? argv[2] : "none";
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer *server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, "0");

    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    // The launch syntax takes a double-quoted value with backslash escapes.
    std::string location;
    for (const char *p = argv[1]; *p; ++p) {
        if (*p == '"' || *p == '\\') location.push_back('\\');
        location.push_back(*p);
    }
    std::string launch = "( filesrc location=\"" + location + "\" ! h264parse ! rtph264pay name=pay0 pt=96 )";
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, FALSE);

    if (mode == "basic" || mode == "digest") {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        GstRTSPToken *token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", NULL);
        if (mode == "basic") {
            gchar *basic = gst_rtsp_auth_make_basic(argv[3], argv[4]);
            gst_rtsp_auth_add_basic(auth, basic, token);
            g_free(basic);
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_BASIC);
        } else {
            gst_rtsp_auth_add_digest(auth, argv[3], argv[4], token);
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, NULL);
    }

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, "/mpeg4/ch01/main/av_stream", factory);
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        fprintf(stderr, "cannot listen\n");
        return 1;
    }
    printf("PORT %d\n", gst_rtsp_server_get_bound_port(server));
    fflush(stdout);

    g_unix_signal_add(SIGTERM, Quit, loop);
    g_unix_fd_add(0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), StdinEvent, loop);
    g_main_loop_run(loop);
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
