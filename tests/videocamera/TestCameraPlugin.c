/* A GStreamer plugin with one camera, for the tests of the Qt Multimedia
 * backend: a device provider whose single Video/Source device, "Quorvex Test
 * Camera", shows videotestsrc's moving ball at 640 x 480 or 1280 x 720. The
 * tests load it with GST_PLUGIN_PATH. C, as GStreamer plugins are. */
#include <gst/gst.h>

#define QUORVEX_TYPE_TEST_CAMERA (quorvex_test_camera_get_type())
G_DECLARE_FINAL_TYPE(QuorvexTestCamera, quorvex_test_camera, QUORVEX, TEST_CAMERA, GstDevice)
struct _QuorvexTestCamera {
    GstDevice parent;
};
/* The macro builds quorvex_test_camera_get_type() and refers to the class_init and init functions
   by name, so both must exist below even though init has nothing to do. */
G_DEFINE_TYPE(QuorvexTestCamera, quorvex_test_camera, GST_TYPE_DEVICE)

/* With QUORVEX_TEST_CAMERA_STALLS set, the camera's first stream stops after
 * its first frame and stays open, as a stream that hangs does; every stream
 * after it (the camera started again) runs. */
typedef struct {
    /* Stream-start events seen so far: 0 before any stream, 1 during the first. */
    int streams;
    /* Counts up in the first stream alone, as the && in the probe stops early for the later ones. */
    int frames;
} Stall;

static GstPadProbeReturn stall_first_stream(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    (void)pad;
    Stall* stall = data;
    /* Events and buffers share this probe, so the type is checked before the data is read as an
       event. Events pass even in a stalled stream. */
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START) {
            ++stall->streams;
            stall->frames = 0;
        }
        return GST_PAD_PROBE_OK;
    }
    /* In stream 1 the first buffer finds frames at 0 and passes, the second finds 1 and is
       dropped, and so are the rest. A dropped buffer is no error to the source, so no end of
       stream or failure follows. */
    return stall->streams == 1 && stall->frames++ >= 1 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

static GstElement* quorvex_test_camera_create_element(GstDevice* device, const gchar* name)
{
    (void)device;
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    if (!source)
        return NULL;
    g_object_set(source, "is-live", TRUE, "pattern", 18 /* the moving ball */, NULL);
    if (g_getenv("QUORVEX_TEST_CAMERA_STALLS")) {
        /* This call returns a reference of our own, released below; the pad and its probe live on
           with the element. */
        GstPad* pad = gst_element_get_static_pad(source, "src");
        /* The zeroed Stall belongs to this one probe and is freed by g_free when the probe goes.
           An element created later therefore counts its streams from 0 again. */
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, stall_first_stream,
            g_new0(Stall, 1), g_free);
        gst_object_unref(pad);
    }
    return source;
}

static void quorvex_test_camera_class_init(QuorvexTestCameraClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = quorvex_test_camera_create_element;
}

static void quorvex_test_camera_init(QuorvexTestCamera* self)
{
    (void)self;
}

#define QUORVEX_TYPE_TEST_CAMERAS (quorvex_test_cameras_get_type())
G_DECLARE_FINAL_TYPE(QuorvexTestCameras, quorvex_test_cameras, QUORVEX, TEST_CAMERAS, GstDeviceProvider)
struct _QuorvexTestCameras {
    GstDeviceProvider parent;
};
G_DEFINE_TYPE(QuorvexTestCameras, quorvex_test_cameras, GST_TYPE_DEVICE_PROVIDER)

static GstDevice* new_camera(void)
{
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)30/1; "
        "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=(fraction)30/1");
    GstStructure* properties
        = gst_structure_new("quorvex-test-camera", "device.path", G_TYPE_STRING, "/dev/quorvex-test-camera", NULL);
    /* The device keeps its own reference to the caps and its own copy of the properties, which is
       why both are released below. */
    GstDevice* camera = g_object_new(QUORVEX_TYPE_TEST_CAMERA, "display-name", "Quorvex Test Camera", "device-class",
        "Video/Source", "caps", caps, "properties", properties, NULL);
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return camera;
}

static GList* quorvex_test_cameras_probe(GstDeviceProvider* provider)
{
    (void)provider;
    /* A fresh device for each probe; the list and the device pass to the caller. */
    return g_list_append(NULL, new_camera());
}

static gboolean quorvex_test_cameras_start(GstDeviceProvider* provider)
{
    /* The provider takes over the new device and announces it to whoever listens on its bus. */
    gst_device_provider_device_add(provider, new_camera());
    return TRUE;
}

static void quorvex_test_cameras_stop(GstDeviceProvider* provider)
{
    (void)provider;
}

static void quorvex_test_cameras_class_init(QuorvexTestCamerasClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = quorvex_test_cameras_probe;
    provider->start = quorvex_test_cameras_start;
    provider->stop = quorvex_test_cameras_stop;
    gst_device_provider_class_set_static_metadata(
        provider, "Quorvex test cameras", "Video/Source", "One camera that shows a test picture", "Quorvex");
}

static void quorvex_test_cameras_init(QuorvexTestCameras* self)
{
    (void)self;
}

static gboolean plugin_init(GstPlugin* plugin)
{
    /* FALSE from here makes the plugin fail to load. */
    return gst_device_provider_register(plugin, "quorvextestcameras", GST_RANK_PRIMARY, QUORVEX_TYPE_TEST_CAMERAS);
}

/* GST_PLUGIN_DEFINE reads PACKAGE itself, so it must be defined before that macro is used. */
#define PACKAGE "quorvex-tests"
/* GStreamer derives the symbol it looks for from the library's file name, so the plugin name here
   and that file name must agree. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvextestcamera, "A camera for the tests", plugin_init, "1.0",
    "LGPL", PACKAGE, "https://quorvex.invalid")
