/* A USB port library for libgphoto2 that finds the attached devices in
 * /sys/bus/usb/devices, where libusb finds them on Linux, and opens none. A
 * test describes a bus there in a private mount namespace and points IOLIBS at
 * this library's folder: detection then runs as with the devices plugged in.
 * Device descriptors are matched the way libgphoto2's libusb port library
 * matches them (vendor and product; or class, subclass and protocol of the
 * device or one of its interfaces); transfers are not possible. */

#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-port.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The operations table as libgphoto2_port lays it out; its header is not installed. */
typedef struct {
    int (*init)(GPPort*);
    int (*exit)(GPPort*);
    int (*open)(GPPort*);
    int (*close)(GPPort*);
    int (*read)(GPPort*, char*, int);
    int (*check_int)(GPPort*, char*, int, int);
    int (*write)(GPPort*, const char*, int);
    int (*update)(GPPort*);
    int (*get_pin)(GPPort*, GPPin, GPLevel*);
    int (*set_pin)(GPPort*, GPPin, GPLevel);
    int (*send_break)(GPPort*, int);
    int (*flush)(GPPort*, int);
    int (*find_device)(GPPort*, int vendor, int product);
    int (*find_device_by_class)(GPPort*, int usbClass, int subclass, int protocol);
    /* clear_halt, the six control transfers, seek, send_scsi_cmd, reset: not offered. */
    void (*unused[10])(void);
} Operations;

static const char devices[] = "/sys/bus/usb/devices";

/* A sysfs attribute as a number in `base`; -1 when absent. */
static long attribute(const char* entry, const char* name, int base)
{
    char path[512];
    snprintf(path, sizeof path, "%s/%s/%s", devices, entry, name);
    FILE* file = fopen(path, "re");
    if (!file)
        return -1;
    char text[64] = {0};
    const int read = fgets(text, sizeof text, file) != NULL;
    fclose(file);
    return read ? strtol(text, NULL, base) : -1;
}

/* A device's own entry ("1-2"), never an interface ("1-2:1.0"), with a bus number. */
static int isDevice(const char* entry)
{
    return entry[0] != '.' && strchr(entry, ':') == NULL && attribute(entry, "busnum", 10) >= 0;
}

/* The entry of the device at "usb:BBB,DDD" into `entry`; 0 when none is there. */
static int deviceAt(const char* port, char* entry, size_t size)
{
    int bus = 0, address = 0;
    if (sscanf(port, "usb:%d,%d", &bus, &address) != 2)
        return 0;
    DIR* folder = opendir(devices);
    if (!folder)
        return 0;
    int found = 0;
    for (struct dirent* e = readdir(folder); e && !found; e = readdir(folder)) {
        if (isDevice(e->d_name) && attribute(e->d_name, "busnum", 10) == bus
            && attribute(e->d_name, "devnum", 10) == address) {
            snprintf(entry, size, "%s", e->d_name);
            found = 1;
        }
    }
    closedir(folder);
    return found;
}

static int matches(const char* entry, const char* prefix, int usbClass, int subclass, int protocol)
{
    char name[256];
    snprintf(name, sizeof name, "%sClass", prefix);
    if (attribute(entry, name, 16) != usbClass)
        return 0;
    snprintf(name, sizeof name, "%sSubClass", prefix);
    if (subclass != -1 && attribute(entry, name, 16) != subclass)
        return 0;
    snprintf(name, sizeof name, "%sProtocol", prefix);
    return protocol == -1 || attribute(entry, name, 16) == protocol;
}

static int findDevice(GPPort* port, int vendor, int product)
{
    char entry[256];
    if (!vendor || !product || !deviceAt(port->settings.usb.port, entry, sizeof entry))
        return GP_ERROR_IO_USB_FIND;
    return attribute(entry, "idVendor", 16) == vendor && attribute(entry, "idProduct", 16) == product
        ? GP_OK
        : GP_ERROR_IO_USB_FIND;
}

static int findDeviceByClass(GPPort* port, int usbClass, int subclass, int protocol)
{
    char entry[256];
    if (!deviceAt(port->settings.usb.port, entry, sizeof entry))
        return GP_ERROR_IO_USB_FIND;
    if (matches(entry, "bDevice", usbClass, subclass, protocol))
        return GP_OK;
    /* Its interfaces: "1-2:1.0", "1-2:1.1", ... */
    DIR* folder = opendir(devices);
    if (!folder)
        return GP_ERROR_IO_USB_FIND;
    const size_t length = strlen(entry);
    int found = 0;
    for (struct dirent* e = readdir(folder); e && !found; e = readdir(folder))
        found = strncmp(e->d_name, entry, length) == 0 && e->d_name[length] == ':'
            && matches(e->d_name, "bInterface", usbClass, subclass, protocol);
    closedir(folder);
    return found ? GP_OK : GP_ERROR_IO_USB_FIND;
}

static int nothing(GPPort* port)
{
    (void)port;
    return GP_OK;
}

GPPortType gp_port_library_type(void)
{
    return GP_PORT_USB;
}

int gp_port_library_list(GPPortInfoList* list)
{
    DIR* folder = opendir(devices);
    if (!folder)
        return GP_OK;
    for (struct dirent* e = readdir(folder); e; e = readdir(folder)) {
        /* Hubs carry no camera, as libgphoto2's own port library skips them. */
        if (!isDevice(e->d_name) || attribute(e->d_name, "bDeviceClass", 16) == 9)
            continue;
        char path[64];
        snprintf(path, sizeof path, "usb:%03ld,%03ld", attribute(e->d_name, "busnum", 10),
            attribute(e->d_name, "devnum", 10));
        GPPortInfo info;
        if (gp_port_info_new(&info) < GP_OK)
            break;
        gp_port_info_set_type(info, GP_PORT_USB);
        gp_port_info_set_name(info, "Universal Serial Bus");
        gp_port_info_set_path(info, path);
        if (gp_port_info_list_append(list, info) < GP_OK)
            break;
    }
    closedir(folder);
    return GP_OK;
}

Operations* gp_port_library_operations(void)
{
    /* libgphoto2 frees the table with the port. */
    Operations* operations = calloc(1, sizeof(Operations));
    if (!operations)
        return NULL;
    operations->init = nothing;
    operations->exit = nothing;
    operations->open = nothing;
    operations->close = nothing;
    operations->update = nothing;
    operations->find_device = findDevice;
    operations->find_device_by_class = findDeviceByClass;
    return operations;
}
