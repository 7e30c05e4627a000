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
G_DEFINE_TYPE(QuorvexTestCamera, quorvex_test_camera, GST_TYPE_DEVICE)

static GstElement* quorvex_test_camera_create_element(GstDevice* device, const gchar* name)
{
    (void)device;
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    if (source)
        g_object_set(source, "is-live", TRUE, "pattern", 18 /* the moving ball */, NULL);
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
    GstDevice* camera = g_object_new(QUORVEX_TYPE_TEST_CAMERA, "display-name", "Quorvex Test Camera", "device-class",
        "Video/Source", "caps", caps, "properties", properties, NULL);
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return camera;
}

static GList* quorvex_test_cameras_probe(GstDeviceProvider* provider)
{
    (void)provider;
    return g_list_append(NULL, new_camera());
}

static gboolean quorvex_test_cameras_start(GstDeviceProvider* provider)
{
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
    return gst_device_provider_register(plugin, "quorvextestcameras", GST_RANK_PRIMARY, QUORVEX_TYPE_TEST_CAMERAS);
}

#define PACKAGE "quorvex-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvextestcamera, "A camera for the tests", plugin_init, "1.0",
    "LGPL", PACKAGE, "https://quorvex.invalid")
