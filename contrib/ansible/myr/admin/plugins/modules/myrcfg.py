#!/usr/bin/python3
# An Ansible module for the MYR engine's configuration: an alias, an ODBC-bridge driver, a
# driver's or a System section's settings present with the settings given, or an alias or
# bridge driver absent. It runs myrcfg: "import -" of a one-object document for present,
# "delete --if-exists" for absent, with --json (and --check in check mode); the object as
# "myrcfg export" writes it, before and after, is the task's diff.

from __future__ import annotations

DOCUMENTATION = r"""
module: myrcfg
short_description: Aliases, drivers and settings of the MYR database engine's configuration
description:
  - Keeps an alias, an ODBC-bridge driver, a native driver's settings or a System section's
    settings of the MYR database engine's configuration file as the task says, or an alias or
    ODBC-bridge driver absent.
  - Runs C(myrcfg) on the managed host; every change is checked, applied and saved once, as
    the window does.
  - Settings not named are left as they are.
  - The diff shows the object as C(myrcfg export) writes it, before and after.
version_added: "1.0.0"
author:
  - MYR Administrator maintainers (@myr)
requirements:
  - C(myrcfg) of the package myr-administrator on the managed host.
attributes:
  check_mode:
    support: full
    description: With C(--check) the module asks C(myrcfg --check), which runs every check of the
      real run, and reports what would change without changing it.
  diff_mode:
    support: full
    description: The object before and after, in the text form of C(myrcfg export).
options:
  path:
    description:
      - The object's path as C(myrcfg list) prints it, for example C(Databases/SALES),
        C(Configuration/System/INIT) or C(Configuration/Drivers/ODBC/PGBRIDGE).
    required: true
    type: str
  state:
    description:
      - C(present) creates the object when it is missing and sets the settings named;
        C(absent) deletes an alias or an ODBC-bridge driver.
    choices: [present, absent]
    default: present
    type: str
  driver:
    description:
      - The driver of a new alias (C(STANDARD), a native driver or an ODBC-bridge driver), or
        the installed ODBC driver of a new ODBC-bridge driver.
    type: str
  settings:
    description:
      - Setting names and their values; only the settings named are changed.
      - Values are text; C(true) and C(false) are written TRUE and FALSE.
      - A null value is refused, as the configuration has no way to hold one; leave the
        setting out to keep it as it is.
    type: dict
    default: {}
  with_aliases:
    description:
      - With I(state=absent) for an ODBC-bridge driver, also delete the aliases that use it.
      - Without it, deleting a bridge driver that aliases still use fails and names them, so
        that no alias is left without its driver.
    type: bool
    default: false
  config:
    description:
      - The configuration file to act on (C(myrcfg --config)); the registered default when
        left out.
    type: path
  myrcfg:
    description:
      - The myrcfg program, by name or path.
    default: myrcfg
    type: str
notes:
  - A change to the System settings or the drivers takes effect in MYR programs that are
    running only when they are started again; the module returns I(restart_required) then.
"""

EXAMPLES = r"""
- name: The sales alias
  myr.admin.myrcfg:
    path: Databases/SALES
    driver: STANDARD
    settings:
      PATH: /srv/data/sales

- name: Shared local tables
  myr.admin.myrcfg:
    path: Configuration/System/INIT
    settings:
      LOCAL SHARE: true
  register: init

- name: Tell when running programs must be restarted
  ansible.builtin.debug:
    msg: Restart the MYR programs
  when: init.restart_required

- name: An ODBC-bridge driver for PostgreSQL
  myr.admin.myrcfg:
    path: Configuration/Drivers/ODBC/PGBRIDGE
    driver: PostgreSQL Unicode

- name: No old bridge driver, and none of its aliases
  myr.admin.myrcfg:
    path: Configuration/Drivers/ODBC/OLDBRIDGE
    state: absent
    with_aliases: true

- name: An alias in another configuration file
  myr.admin.myrcfg:
    path: Databases/ARCHIVE
    driver: STANDARD
    settings:
      PATH: /srv/archive
    config: /srv/myr/archive.cfg
"""

RETURN = r"""
changed:
  description: Whether the configuration changed (in check mode, would change).
  returned: always
  type: bool
restart_required:
  description: Whether running MYR programs must be restarted for the change to take effect
    (myrcfg's notice "All MYR applications must be restarted for changes to take effect.").
  returned: always
  type: bool
  sample: false
report:
  description: What myrcfg changed or would change, as C(myrcfg --json) reports it.
  returned: always
  type: dict
  contains:
    changed:
      description: Whether something changed.
      type: bool
    created:
      description: Paths of the objects made.
      type: list
      elements: str
    updated:
      description: Per object, its path and the settings with their values before and after.
      type: list
      elements: dict
    deleted:
      description: Paths of the objects deleted.
      type: list
      elements: str
  sample: {"changed": true, "check": false, "created": ["Databases/SALES"], "deleted": [],
           "updated": [], "renamed": [], "other": [], "format": 1}
deleted_aliases:
  description: With I(with_aliases), the aliases deleted (in check mode, that would be deleted)
    together with the bridge driver.
  returned: when I(state=absent) and the object is an ODBC-bridge driver
  type: list
  elements: str
  sample: ["Databases/ORDERS"]
diff:
  description: The object before and after in the text form of C(myrcfg export); empty when it
    does not exist.
  returned: always
  type: dict
  sample: {"before": "", "after": "[Databases/SALES]\n@driver=STANDARD\nPATH=/srv/data/sales\n"}
"""

import json

from ansible.module_utils.basic import AnsibleModule

RESTART_NOTICE = "must be restarted for changes to take effect"


def text_value(module, name, value):
    if value is None:
        module.fail_json(
            msg="settings.%s is null: the configuration holds text only; give a value or leave "
                "the setting out" % name)
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    return str(value)


class MyrCfg:
    def __init__(self, module):
        self.module = module
        params = module.params
        self.base = [module.get_bin_path(params["myrcfg"], required=True)]
        if params["config"]:
            self.base += ["--config", params["config"]]

    def run(self, args, data=None):
        return self.module.run_command(self.base + args, data=data, binary_data=False)

    def json(self, args):
        rc, out, err = self.run(["--json"] + args)
        if rc != 0:
            self.module.fail_json(msg=err.strip() or "myrcfg failed", rc=rc, stdout=out,
                                  stderr=err, cmd=self.base + ["--json"] + args)
        return json.loads(out)

    def export(self, path):
        """The object as export writes it, with its settings; None when it does not exist."""
        rc, out, err = self.run(["--json", "export", path])
        if rc != 0:
            return None
        for item in json.loads(out).get("objects", []):
            if item.get("path", "").lower() == path.lower():
                return item
        return None

    def aliases_of(self, driver):
        listing = self.json(["list", "aliases", "--mode", "persistent"])
        return [a["path"] for a in listing.get("aliases", [])
                if a.get("driver", "").lower() == driver.lower()]


def as_text(item):
    if item is None:
        return ""
    lines = ["[%s]" % item["path"]]
    if item.get("driver"):
        lines.append("@driver=%s" % item["driver"])
    lines += ["%s=%s" % (k, v) for k, v in sorted(item.get("settings", {}).items())]
    return "\n".join(lines) + "\n"


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="str", required=True),
            state=dict(type="str", default="present", choices=["present", "absent"]),
            driver=dict(type="str"),
            settings=dict(type="dict", default={}),
            with_aliases=dict(type="bool", default=False),
            config=dict(type="path"),
            myrcfg=dict(type="str", default="myrcfg"),
        ),
        supports_check_mode=True,
    )
    params = module.params
    path = params["path"]
    myrcfg = MyrCfg(module)
    settings = {str(k): text_value(module, k, v) for k, v in params["settings"].items()}
    before = myrcfg.export(path)
    result = dict(changed=False, restart_required=False)

    command = ["--json"] + (["--check"] if module.check_mode else [])
    data = None
    if params["state"] == "present":
        item = {"path": path, "settings": settings}
        if params["driver"]:
            item["driver"] = params["driver"]
        command += ["import", "-"]
        data = json.dumps({"objects": [item]})
        wanted = dict(before or {"path": path, "settings": {}})
        wanted["settings"] = dict(wanted.get("settings", {}), **settings)
        if before is None and params["driver"]:
            wanted["driver"] = params["driver"]
    else:
        command += ["delete", path, "--if-exists"]
        wanted = None
        if before is not None and path.lower().startswith("configuration/drivers/odbc/"):
            aliases = myrcfg.aliases_of(path.rsplit("/", 1)[-1])
            if aliases and not params["with_aliases"]:
                module.fail_json(
                    msg="%s is used by the aliases %s; with_aliases=true deletes them too"
                        % (path, ", ".join(aliases)), aliases=aliases)
            result["deleted_aliases"] = aliases
            if aliases:
                command.append("--with-aliases")

    rc, out, err = myrcfg.run(command, data)
    # 0: done or nothing to do; 1 with --check: a change is needed.
    if rc not in (0, 1) or (rc == 1 and not module.check_mode):
        module.fail_json(msg=err.strip() or "myrcfg failed", rc=rc, stdout=out, stderr=err,
                         cmd=myrcfg.base + command)
    try:
        report = json.loads(out)
    except ValueError:
        module.fail_json(msg="myrcfg did not write a JSON report", stdout=out, stderr=err)
    lines = [line for line in err.splitlines() if line.strip()]
    result["restart_required"] = any(RESTART_NOTICE in line for line in lines)
    if module.check_mode:
        # myrcfg gives the notice when it saves a change outside Databases.
        result["restart_required"] = (bool(report.get("changed"))
                                      and not path.lower().startswith("databases/"))
    warnings = [line for line in lines if RESTART_NOTICE not in line]
    result["changed"] = bool(report.get("changed"))
    result["report"] = report
    after = wanted if module.check_mode else myrcfg.export(path)
    if not result["changed"]:
        after = before
    result["diff"] = dict(before=as_text(before), after=as_text(after),
                          before_header=path, after_header=path)
    module.exit_json(warnings=warnings, **result)


if __name__ == "__main__":
    main()
