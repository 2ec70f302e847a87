#!/usr/bin/python3
# An Ansible module for the MYR engine's configuration: an alias, an ODBC-bridge driver, a
# driver's or a System section's settings, present with the settings given, or an alias or
# bridge driver absent. It runs myrcfg: "import -" of a one-object document for present,
# "delete --if-exists" for absent, with --json (and --check in check mode), and reports what
# myrcfg says changed.

DOCUMENTATION = r"""
module: myrcfg
short_description: Aliases, drivers and settings of the MYR engine's configuration
options:
  path:
    description: The object's path as myrcfg list prints it (Databases/SALES,
      Configuration/System/INIT, Configuration/Drivers/ODBC/BRIDGE).
    required: true
    type: str
  state:
    description: present (made or changed to have the settings) or absent (deleted).
    choices: [present, absent]
    default: present
    type: str
  driver:
    description: The driver of a new alias, or the ODBC driver of a new ODBC-bridge driver.
    type: str
  settings:
    description: NAME to VALUE; only the settings named are changed.
    type: dict
    default: {}
  config:
    description: The configuration file to act on (myrcfg --config); the registered default
      when left out.
    type: path
  myrcfg:
    description: The myrcfg program.
    default: myrcfg
    type: str
"""

import json

from ansible.module_utils.basic import AnsibleModule


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="str", required=True),
            state=dict(type="str", default="present", choices=["present", "absent"]),
            driver=dict(type="str"),
            settings=dict(type="dict", default={}),
            config=dict(type="path"),
            myrcfg=dict(type="str", default="myrcfg"),
        ),
        supports_check_mode=True,
    )
    params = module.params
    command = [module.get_bin_path(params["myrcfg"], required=True), "--json"]
    if params["config"]:
        command += ["--config", params["config"]]
    if module.check_mode:
        command.append("--check")
    data = None
    if params["state"] == "present":
        item = {"path": params["path"],
                "settings": {str(k): str(v) for k, v in params["settings"].items()}}
        if params["driver"]:
            item["driver"] = params["driver"]
        command += ["import", "-"]
        data = json.dumps({"objects": [item]})
    else:
        command += ["delete", params["path"], "--if-exists"]
    rc, out, err = module.run_command(command, data=data, binary_data=False)
    # 0: done or nothing to do; 1 with --check: a change is needed.
    if rc not in (0, 1) or (rc == 1 and not module.check_mode):
        module.fail_json(msg=err.strip() or "myrcfg failed", rc=rc, stdout=out, stderr=err,
                         cmd=command)
    try:
        report = json.loads(out)
    except ValueError:
        module.fail_json(msg="myrcfg did not write a JSON report", stdout=out, stderr=err)
    module.exit_json(changed=bool(report.get("changed")), report=report,
                     warnings=[line for line in err.splitlines() if line.strip()])


if __name__ == "__main__":
    main()
